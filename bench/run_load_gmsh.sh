#!/usr/bin/env bash
# Benchmark of the Gmsh reader against meshio and Gmsh's own reader.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup_env.sh"
"$BENCH_VENV/bin/python" "$ROOT/bench/bench_load_gmsh.py" "$@"
