#!/usr/bin/env bash
# Load time of Gmsh files with IDs crafted against the reader's hash tables,
# against ordinary files of the same size ("name value" lines; the goal is a
# crafted/ordinary ratio within 2). bench/run_load_gmsh.sh runs it as well.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup_env.sh"
"$BUILD/bench/korvane_bench_bucket_collision" "$ROOT/bench/out" "$@"
