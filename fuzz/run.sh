#!/usr/bin/env bash
# Usage: bash fuzz/run.sh SECONDS [more libFuzzer options]
# Builds the fuzzing target with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, makes the seed corpus from the
# tests' pictures and fuzzes for SECONDS. The corpus grows in
# build-fuzz/fuzz/corpus; findings land in build-fuzz/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: bash fuzz/run.sh SECONDS [libFuzzer options]}
shift
build=build-fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMORAN_BUILD_TESTS=OFF -DVELMORAN_BUILD_FUZZ=ON \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" -j2 --target velmoran_fuzz_loader velmoran_fuzz_seeds

out=$build/fuzz
mkdir -p "$out/corpus" "$out/findings"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
"$out/velmoran_fuzz_seeds" "$out/seeds"
# New inputs go to the first folder (corpus); the seeds are read only.
"$out/velmoran_fuzz_loader" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
    -artifact_prefix="$out/findings/" -print_final_stats=1 "$@" "$out/corpus" "$out/seeds"
