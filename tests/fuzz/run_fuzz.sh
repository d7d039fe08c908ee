#!/usr/bin/env bash
# Builds the Gmsh reader's libFuzzer target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs it for SECONDS
# (default 60) from the seed corpus; inputs it finds go to build-fuzz/corpus,
# a failing input to build-fuzz/crash-*. libFuzzer's progress goes to
# build-fuzz/fuzz.log; the run prints its final figures, or the log's end
# when it fails.
# usage: bash tests/fuzz/run_fuzz.sh [SECONDS] [libFuzzer options...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/bootstrap.sh"
install_system_packages "${FUZZ_PACKAGES[@]}"

seconds="${1:-60}"
shift || true
out="$ROOT/build-fuzz"
mkdir -p "$out/corpus"
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$ROOT/include" -I"$ROOT/src" $(pkg-config --cflags eigen3) \
    "$ROOT/tests/fuzz/fuzz_gmsh_reader.cpp" "$ROOT/src/core/gmsh_reader.cpp" "$ROOT/src/io/output_file.cpp" \
    -o "$out/fuzz_gmsh_reader"
status=0
"$out/fuzz_gmsh_reader" "$out/corpus" "$ROOT/tests/fuzz/corpus" -dict="$ROOT/tests/fuzz/gmsh.dict" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$out/" -print_final_stats=1 "$@" \
    >"$out/fuzz.log" 2>&1 || status=$?
if ((status)); then
    tail -n 80 "$out/fuzz.log"
else
    grep -E '^(Done|stat::)' "$out/fuzz.log"
fi
exit $status
