#!/usr/bin/env bash
# Both windows on a real display of 1920 x 1080 under openbox (Xvfb): the
# walkthrough (each step's time and every pause of the main thread over
# 200 ms, with or without the hourglass) and the screenshot pass (every
# window maximised and restored, every menu and panel open), whose PNGs are
# left in DIR/shots for looking over.
# Usage: bash bench/run_display.sh PHOTO FOLDER DIR
#   PHOTO  the photo walked through (a 20 MP JPEG, say)
#   FOLDER the batch panel's source folder in the screenshots
set -euo pipefail
cd "$(dirname "$0")/.."
photo="$(realpath "${1:?usage: run_display.sh PHOTO FOLDER DIR}")"
folder="$(realpath "${2:?usage: run_display.sh PHOTO FOLDER DIR}")"
dir="${3:?usage: run_display.sh PHOTO FOLDER DIR}"
build="${VELMORAN_BENCH_BUILD:-build-bench}"
bash scripts/install-deps.sh xvfb xauth openbox

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORAN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target walkthrough_bench main_window_shots_bench -j 2
mkdir -p "$dir/walk" "$dir/shots"
dir="$(realpath "$dir")"
bench="$(realpath "$build")/bench"

on_display() {
  xvfb-run -a -s "-screen 0 1920x1080x24" sh -c 'openbox >/dev/null 2>&1 & sleep 1; exec "$@"' sh "$@"
}
on_display "$bench/walkthrough_bench" "$photo" "$dir/walk"
on_display "$bench/main_window_shots_bench" "$photo" "$folder" "$dir/shots"
