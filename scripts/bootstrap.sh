#!/usr/bin/env bash
# Installs what the build needs and builds the library, the module and the
# C++ tests into build/. Sourced by the run scripts; safe to repeat.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VENV="$ROOT/.venv"
BUILD="${KORVANE_BUILD_DIR:-$ROOT/build}"
# Debian packages of every build, and those the sanitizer and fuzz stages of
# .ci/run add (clang with its libFuzzer runtime).
BUILD_PACKAGES=(libeigen3-dev libgtest-dev libmumps-seq-dev libspectra-dev libopenblas-dev)
FUZZ_PACKAGES=(clang libclang-rt-14-dev pkg-config)
# The libraries that libgmsh.so of the gmsh wheel (requirements-dev.txt) links.
GMSH_PACKAGES=(libglu1-mesa libgl1 libxrender1 libxcursor1 libxfixes3 libxext6 libxft2 libfontconfig1 libxinerama1
    libgomp1)

# Installs the Debian packages named that are missing.
install_system_packages() {
    local missing=()
    for pkg in "$@"; do
        dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
    done
    if ((${#missing[@]})); then
        local sudo=""
        [[ $(id -u) -eq 0 ]] || sudo="sudo"
        echo "Installing Debian packages ..."
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
    fi
}

is_python39() {
    [[ "$("$1" -c 'import sys; print(sys.implementation.name, *sys.version_info[:2])' 2>/dev/null)" == "cpython 3 9" ]]
}

# CPython 3.9: $KORVANE_PYTHON, else pyenv's newest 3.9, else python3.9 on PATH.
find_python39() {
    if [[ -n "${KORVANE_PYTHON:-}" ]]; then
        is_python39 "$KORVANE_PYTHON" && { echo "$KORVANE_PYTHON"; return; }
        echo "KORVANE_PYTHON=$KORVANE_PYTHON is not a CPython 3.9 interpreter" >&2
        exit 1
    fi
    local root candidate
    root="$(pyenv root 2>/dev/null || echo "${PYENV_ROOT:-$HOME/.pyenv}")"
    for candidate in $(ls -d "$root"/versions/3.9.* 2>/dev/null | sort -V -r); do
        is_python39 "$candidate/bin/python" && { echo "$candidate/bin/python"; return; }
    done
    candidate="$(command -v python3.9 || true)"
    [[ -n "$candidate" ]] && is_python39 "$candidate" && { echo "$candidate"; return; }
    echo "CPython 3.9 not found: install it with pyenv (pyenv install 3.9) or set KORVANE_PYTHON" >&2
    exit 1
}

make_venv() {
    if [[ ! -x "$VENV/bin/python" ]] || ! is_python39 "$VENV/bin/python"; then
        local python
        python="$(find_python39)" || exit 1  # find_python39 has said why
        rm -rf "$VENV"
        echo "Creating .venv and installing its Python packages ..."
        "$python" -m venv "$VENV"
    fi
    "$VENV/bin/python" -m pip install -q --disable-pip-version-check -r "$ROOT/requirements-dev.txt"
}

# Configures and builds the build tree $1; further arguments go to cmake.
build() {
    local tree="$1"
    shift
    echo "Building into $tree ..."
    "$VENV/bin/cmake" -S "$ROOT" -B "$tree" -G Ninja -DCMAKE_MAKE_PROGRAM="$VENV/bin/ninja" \
        -DPython_EXECUTABLE="$VENV/bin/python" \
        -Dpybind11_DIR="$("$VENV/bin/python" -m pybind11 --cmakedir)" \
        -DKORVANE_BUILD_TESTS=ON "$@" >/dev/null
    "$VENV/bin/cmake" --build "$tree"
}

install_system_packages "${BUILD_PACKAGES[@]}" "${GMSH_PACKAGES[@]}"
make_venv
build "$BUILD"
export PYTHONPATH="$BUILD/module${PYTHONPATH:+:$PYTHONPATH}"
