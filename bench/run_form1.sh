#!/usr/bin/env bash
# Times the conversion window where the user waits (bench/form1_bench): every
# write from "确  定" to the success text beside `velmoran-cli convert` of the
# same photo to the same format, turning the zoom tool on and zoom steps, with
# the process's memory after each, on a 12- and a 20-megapixel photo.
# Usage: bash bench/run_form1.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
build="${VELMORAN_BENCH_BUILD:-build-bench}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORAN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target form1_bench velmoran-cli -j 2

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/form1_bench" "$build/cli/velmoran-cli" "$runs" "$work"
