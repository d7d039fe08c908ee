#!/usr/bin/env bash
# Builds the module and makes the benchmark environment .venv-bench (CPython
# 3.9 with the peers under bench/requirements.txt). Sourced by the benchmarks.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/bootstrap.sh"

# System libraries that the gmsh package's shared library links.
gmsh_libs=(libglu1-mesa libgl1 libxrender1 libxcursor1 libxfixes3 libxext6 libxft2 libfontconfig1 libxinerama1 libgomp1)
missing=()
for pkg in "${gmsh_libs[@]}"; do dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg"); done
if ((${#missing[@]})); then
    sudo=""; [[ $(id -u) -eq 0 ]] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

BENCH_VENV="$ROOT/.venv-bench"
[[ -x "$BENCH_VENV/bin/python" ]] || "$VENV/bin/python" -m venv "$BENCH_VENV"
"$BENCH_VENV/bin/python" -m pip install -q --disable-pip-version-check -r "$ROOT/bench/requirements.txt"
mkdir -p "$ROOT/bench/out"

# The benchmark executables, in the same build tree.
"$VENV/bin/cmake" -S "$ROOT" -B "$BUILD" -DKORVANE_BUILD_BENCH=ON >/dev/null
"$VENV/bin/cmake" --build "$BUILD"
