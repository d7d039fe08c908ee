#!/usr/bin/env bash
# Active impedance scan of a 256-element array against NumPy on one BLAS thread.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup_env.sh"
OPENBLAS_NUM_THREADS=1 "$BENCH_VENV/bin/python" "$ROOT/bench/bench_active_impedance.py" "$@"
