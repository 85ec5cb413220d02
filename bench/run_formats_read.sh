#!/usr/bin/env bash
# Builds the decoder benchmark in build-bench/ (or $VELMORAN_BENCH_BUILD;
# Release, benchmarks on) and runs it: the picture loader on WebP, HEIC, AVIF
# and JPEG XL files of a 12-megapixel scene against dwebp, heif-convert,
# avifdec and djxl.
# Usage: bash bench/run_formats_read.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
build="${VELMORAN_BENCH_BUILD:-build-bench}"
bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORAN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target formats_read_bench -j 2
QT_QPA_PLATFORM=offscreen "$build/bench/formats_read_bench" "$runs"
