#!/usr/bin/env bash
# Builds the writer benchmarks in build-bench/ (or $VELMORAN_BENCH_BUILD; Release,
# benchmarks on) and runs them: the JPEG writer against TurboJPEG, then the
# GIF and BMP writers.
# Usage: bash bench/run_codecs.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-7}"
build="${VELMORAN_BENCH_BUILD:-build-bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORAN_BUILD_BENCH=ON >/dev/null
benches=()
for src in bench/jpeg_bench.cpp bench/gif_bmp_bench.cpp; do
  [ -f "$src" ] && benches+=("$(basename "$src" .cpp)")
done
cmake --build "$build" --target "${benches[@]}" -j 2
for b in "${benches[@]}"; do
  echo "== $b"
  "$build/bench/$b" "$runs"
done
