#!/usr/bin/env bash
# Far-field transformation against NumPy, then the VTK field export against meshio.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup_env.sh"
"$BENCH_VENV/bin/python" "$ROOT/bench/bench_far_field.py"
"$BENCH_VENV/bin/python" "$ROOT/bench/bench_field_export.py" "$@"
