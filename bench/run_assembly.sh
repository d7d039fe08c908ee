#!/usr/bin/env bash
# Maxwell assembly and one BiCGSTAB iteration against scikit-fem and scipy.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup_env.sh"
"$BENCH_VENV/bin/python" "$ROOT/bench/bench_assembly.py" "$@"
