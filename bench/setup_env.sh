#!/usr/bin/env bash
# Builds the module and makes the benchmark environment .venv-bench (CPython
# 3.9 with the peers under bench/requirements.txt). Sourced by the benchmarks.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/bootstrap.sh"

# System libraries that the gmsh package's shared library links.
install_system_packages libglu1-mesa libgl1 libxrender1 libxcursor1 libxfixes3 libxext6 libxft2 libfontconfig1 \
    libxinerama1 libgomp1

BENCH_VENV="$ROOT/.venv-bench"
[[ -x "$BENCH_VENV/bin/python" ]] || "$VENV/bin/python" -m venv "$BENCH_VENV"
"$BENCH_VENV/bin/python" -m pip install -q --disable-pip-version-check -r "$ROOT/bench/requirements.txt"
mkdir -p "$ROOT/bench/out"

# The benchmark executables, in the same build tree.
build "$BUILD" -DKORVANE_BUILD_BENCH=ON
