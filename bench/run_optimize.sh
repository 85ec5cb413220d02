#!/usr/bin/env bash
# Lossless repacking: `velmoran-cli optimize` against libjpeg-turbo's
# jpegtran on every bench photo, as they come (0.1 to 18 MP):
#   - baseline: optimize IN OUT against jpegtran -copy all -optimize;
#   - progressive: optimize --progressive against jpegtran -copy all
#     -optimize -progressive;
#   - without metadata: optimize --strip against jpegtran -copy none -optimize;
# each checked for identical decoded pixels (djpeg), and the time of each
# command (wall, median of `runs`).
# Targets: never more bytes than jpegtran, pixels identical.
# Usage: bash bench/run_optimize.sh [PHOTO_DIR] [runs]
#   PHOTO_DIR defaults to photos fetched with bench/fetch_photos.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
photos="${1:-}"
runs="${2:-3}"
build="${VELMORAN_BENCH_BUILD:-build-bench}"

command -v jpegtran >/dev/null || { echo "jpegtran missing: install libjpeg-turbo-progs" >&2; exit 1; }

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORAN_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target velmoran-cli -j 2
cli="$build/cli/velmoran-cli"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if [ -z "$photos" ]; then
  photos="$work/photos"
  echo "fetched $(bash bench/fetch_photos.sh "$photos") photos"
fi

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Median wall time in ms of `runs` runs of the command.
timed() {
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
  done | median
}

same_pixels() { cmp -s <(djpeg -ppm "$1") <(djpeg -ppm "$2") && echo yes || echo NO; }

modes=("baseline::-copy all -optimize" "progressive:--progressive:-copy all -optimize -progressive"
       "strip:--strip:-copy none -optimize")
printf '%-26s %-11s %10s %10s %10s %6s %6s %8s %8s\n' photo mode original ours jpegtran /jt pixels ours-ms jt-ms
for photo in "$photos"/*.jpg; do
  stem=$(basename "$photo" .jpg)
  for mode in "${modes[@]}"; do
    IFS=: read -r name ours_args jt_args <<< "$mode"
    # shellcheck disable=SC2086
    "$cli" optimize "$photo" "$work/ours.jpg" $ours_args
    # shellcheck disable=SC2086
    jpegtran $jt_args -outfile "$work/jt.jpg" "$photo"
    # shellcheck disable=SC2086
    ours_ms=$(timed "$cli" optimize "$photo" "$work/t.jpg" $ours_args)
    # shellcheck disable=SC2086
    jt_ms=$(timed jpegtran $jt_args -outfile "$work/t.jpg" "$photo")
    o=$(stat -c %s "$work/ours.jpg")
    j=$(stat -c %s "$work/jt.jpg")
    printf '%-26s %-11s %10d %10d %10d %6.4f %6s %8s %8s\n' "$stem" "$name" "$(stat -c %s "$photo")" "$o" "$j" \
      "$(echo "$o $j" | awk '{ print $1 / $2 }')" "$(same_pixels "$photo" "$work/ours.jpg")" "$ours_ms" "$jt_ms"
  done
done | tee "$work/table"
for name in baseline progressive strip; do
  echo "$name: median ours / jpegtran $(awk -v m="$name" '$2 == m { print $6 }' "$work/table" | median)," \
    "largest $(awk -v m="$name" '$2 == m { print $6 }' "$work/table" | sort -g | tail -1) (target <= 1)," \
    "pixels differ in $(awk -v m="$name" '$2 == m && $7 != "yes"' "$work/table" | wc -l) files"
done
