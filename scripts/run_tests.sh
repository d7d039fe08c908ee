#!/usr/bin/env bash
# Builds everything, then runs the C++ and the Python tests.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bootstrap.sh"
status=0
(cd "$BUILD" && "$VENV/bin/ctest" --output-on-failure) || status=1
"$VENV/bin/python" -m pytest -q "$ROOT/tests/python" "$@" || status=1
exit $status
