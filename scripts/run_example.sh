#!/usr/bin/env bash
# Builds everything, then runs the shipped waveguide example.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bootstrap.sh"
"$VENV/bin/python" "$ROOT/examples/wr90_waveguide.py" "$@"
