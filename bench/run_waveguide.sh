#!/usr/bin/env bash
# End-to-end benchmark of the WR-90 example on a box of about 100,000 tetrahedra.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup_env.sh"
"$BENCH_VENV/bin/python" "$ROOT/bench/bench_waveguide.py" "$@"
