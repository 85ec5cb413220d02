#!/usr/bin/env bash
# Times the windows as the user meets them: each window benchmark drives the
# real window class offscreen, from the event to the painted result, with the
# engine alone on the same pixels beside each figure, and the memory held.
# Builds in build-bench/ (or $VELMORAN_BENCH_BUILD; Release, benchmarks on).
# Usage: bash bench/run_windows.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
build="${VELMORAN_BENCH_BUILD:-build-bench}"
export QT_QPA_PLATFORM=offscreen
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORAN_BUILD_BENCH=ON >/dev/null
benches=()
for src in bench/main_window_bench.cpp bench/format_preview_bench.cpp bench/trellis_step_bench.cpp; do
  [ -f "$src" ] && benches+=("$(basename "$src" .cpp)")
done
cmake --build "$build" --target "${benches[@]}" -j 2
for b in "${benches[@]}"; do
  echo "== $b"
  "$build/bench/$b" "$runs"
done
