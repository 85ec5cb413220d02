#!/usr/bin/env bash
# Builds the score benchmark in build-bench/ (or $VELMORAN_BENCH_BUILD; Release,
# benchmarks on) and runs it: a 2 MP and a 20 MP pair.
# Usage: bash bench/run_score.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-7}"
build="${VELMORAN_BENCH_BUILD:-build-bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORAN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target score_bench -j 2
"$build/bench/score_bench" "$runs"
