#!/usr/bin/env bash
# Builds the library, the module and the C++ tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs both test suites on
# that build: the Python suite on the ordinary interpreter with the
# sanitizer runtime preloaded (leak detection off: the interpreter keeps its
# objects until exit). Any sanitizer report fails the run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bootstrap.sh"

ASAN_BUILD="$ROOT/build-asan"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# -O1 keeps the runs fast; NDEBUG stays unset, so Eigen's own bound checks run too.
build "$ASAN_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_CXX_FLAGS="$sanitizers"

export UBSAN_OPTIONS=print_stacktrace=1
status=0
(cd "$ASAN_BUILD" && "$VENV/bin/ctest" --output-on-failure -j 4) || status=1
# libstdc++ is preloaded too: the sanitizer finds the C++ throw it wraps
# only in libraries loaded before it starts.
LD_PRELOAD="$(gcc -print-file-name=libasan.so):$(gcc -print-file-name=libstdc++.so)" ASAN_OPTIONS=detect_leaks=0 \
    PYTHONPATH="$ASAN_BUILD/module" "$VENV/bin/python" -m pytest -q "$ROOT/tests/python" "$@" || status=1
exit $status
