#!/usr/bin/env bash
# Load time of Gmsh files with IDs crafted against the reader's hash tables,
# against ordinary files of the same size.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup_env.sh"
"$BUILD/bench/korvane_bench_bucket_collision" "$ROOT/bench/out" "$@"
