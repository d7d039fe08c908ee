#!/usr/bin/env bash
# Builds the module and makes the benchmark environment .venv-bench (CPython
# 3.9 with the peers under bench/requirements.txt). Sourced by the benchmarks.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/bootstrap.sh"

BENCH_VENV="$ROOT/.venv-bench"
[[ -x "$BENCH_VENV/bin/python" ]] || "$VENV/bin/python" -m venv "$BENCH_VENV"
"$BENCH_VENV/bin/python" -m pip install -q --disable-pip-version-check -r "$ROOT/bench/requirements.txt"
mkdir -p "$ROOT/bench/out"

# The benchmark executables, in the same build tree.
build "$BUILD" -DKORVANE_BUILD_BENCH=ON
