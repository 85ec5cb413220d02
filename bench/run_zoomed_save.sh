#!/usr/bin/env bash
# Times saving a zoomed picture from the conversion window (bench/zoomed_save_bench):
# a photo at 1000 % written as JPEG, beside `velmoran-cli convert` of a JPEG of
# the same zoomed size, and a 20-megapixel photo at 1000 % (2 gigapixels),
# with the window's peak memory.
# Usage: bash bench/run_zoomed_save.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"
build="${VELMORAN_BENCH_BUILD:-build-bench}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORAN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target zoomed_save_bench velmoran-cli -j 2

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/zoomed_save_bench" "$build/cli/velmoran-cli" "$runs" "$work"
