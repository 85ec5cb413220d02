#!/usr/bin/env bash
# Encoding time of the main window's JPEG encoder with and without trellis
# quantisation on every photograph of DIR (bench/fetch_photos.sh fills one)
# fitted within 1280 x 1280, baseline and progressive, best of RUNS each.
# Builds jpeg_speed_bench in build-bench/ (or $VELMORAN_BENCH_BUILD; Release).
# Usage: bash bench/run_jpeg_speed.sh DIR [RUNS] [QUALITIES]
set -euo pipefail
dir="$(cd "${1:?usage: run_jpeg_speed.sh DIR [RUNS] [QUALITIES]}" && pwd)"
cd "$(dirname "$0")/.."
build="${VELMORAN_BENCH_BUILD:-build-bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORAN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target jpeg_speed_bench >/dev/null
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/jpeg_speed_bench" "$dir" "${2:-5}" "${3:-50,75,90}"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
