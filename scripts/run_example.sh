#!/usr/bin/env bash
# Builds everything, then runs the shipped waveguide example; its Touchstone
# file goes to build/ unless --out says otherwise, its field file
# (wr90_field.vtu) beside it unless --field-out says otherwise.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bootstrap.sh"
"$VENV/bin/python" "$ROOT/examples/wr90_waveguide.py" --out "$BUILD/wr90_straight.s2p" "$@"
