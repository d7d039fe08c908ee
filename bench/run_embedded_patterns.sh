#!/usr/bin/env bash
# Embedded element patterns of a WR-90 guide of about 100,000 tetrahedra against NumPy on one BLAS thread.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup_env.sh"
OPENBLAS_NUM_THREADS=1 "$BENCH_VENV/bin/python" "$ROOT/bench/bench_embedded_patterns.py" "$@"
