#!/usr/bin/env bash
# File sizes of the main window's JPEG saver against libjpeg-turbo's own
# cjpeg on the same pixels, the cost of computing Huffman tables, and
# compression to a file size:
#   - for every bench photo at divisor 1 and 5 and quality 50 and 75: our
#     bytes (tables computed for the picture) against `cjpeg -quality Q` and
#     `cjpeg -quality Q -optimize` (libjpeg-turbo-progs) of the same pixels,
#     and against our own coding with the standard tables;
#   - one save with and without computed tables (median of `runs`);
#   - --max-size at 100 KB, 300 KB and 1 MB at divisor 1: encodes and time
#     per file.
# Targets: median at most 0.93 x cjpeg, no larger than cjpeg -optimize, a
# save at most 1.5 x the plain one's time, at most 4 encodes on average.
# Usage: bash bench/run_size.sh [PHOTO_DIR] [runs]
#   PHOTO_DIR defaults to photos fetched with bench/fetch_photos.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
photos="${1:-}"
runs="${2:-5}"
build="${VELMORAN_BENCH_BUILD:-build-bench}"

command -v cjpeg >/dev/null || { echo "cjpeg missing: install libjpeg-turbo-progs" >&2; exit 1; }

# A build folder made before (VELMORAN_BENCH_BUILD) is used as it is configured.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORAN_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target size_bench -j 2

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if [ -z "$photos" ]; then
  photos="$work/photos"
  echo "fetched $(bash bench/fetch_photos.sh "$photos") photos"
fi

"$build/bench/size_bench" "$photos" "$work" "$runs" > "$work/results"

# cjpeg on the very pixels our saver coded.
while read -r kind stem divisor quality width height plain ours progressive ppm; do
  [ "$kind" = size ] || continue
  cj=$(cjpeg -quality "$quality" "$ppm" | wc -c)
  cjo=$(cjpeg -quality "$quality" -optimize "$ppm" | wc -c)
  echo "$stem $divisor $quality ${width}x$height $plain $ours $progressive $cj $cjo"
done < "$work/results" > "$work/sizes"

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "== bytes: ours (computed tables) against cjpeg on the same pixels"
printf '%-26s %3s %3s %11s %9s %9s %9s %9s %6s %6s\n' photo div q pixels standard ours progr cjpeg cjpeg-opt /cjpeg /opt
awk '{ printf "%-26s %3s %3s %11s %9d %9d %9d %9d %9d %6.3f %6.3f\n", $1, $2, $3, $4, $5, $6, $7, $8, $9, $6 / $8, $6 / $9 }' "$work/sizes"
echo "median ours / cjpeg:            $(awk '{ print $6 / $8 }' "$work/sizes" | median)   (target <= 0.93)"
echo "median ours / cjpeg -optimize:  $(awk '{ print $6 / $9 }' "$work/sizes" | median)   (target <= 1), largest $(awk '{ print $6 / $9 }' "$work/sizes" | sort -g | tail -1)"
echo "median ours / standard tables:  $(awk '{ print $6 / $5 }' "$work/sizes" | median)"
echo "median progressive / ours:      $(awk '{ print $7 / $6 }' "$work/sizes" | median)"

echo "== one save at quality 75, ms (median of $runs): standard tables, computed tables"
awk '$1 == "time" { printf "%-26s div %s  %8.1f %8.1f  %5.2fx\n", $2, $3, $4, $5, $5 / $4 }' "$work/results"
echo "median save time computed / standard: $(awk '$1 == "time" { print $5 / $4 }' "$work/results" | median)   (target <= 1.5)"

echo "== --max-size at divisor 1: quality, encodes, ms to the written file"
awk '$1 == "maxsize" { printf "%-26s %8d  q%-3d %d encodes %8.1f ms\n", $2, $3, $4, $5, $6 }' "$work/results"
for limit in 102400 307200 1048576; do
  awk -v l="$limit" '$1 == "maxsize" && $3 == l { n++; e += $5 } END { printf "limit %7d: %.2f encodes on average\n", l, e / n }' "$work/results"
done
echo "all limits: $(awk '$1 == "maxsize" { n++; e += $5 } END { printf "%.2f", e / n }' "$work/results") encodes on average (target <= 4), median $(awk '$1 == "maxsize" { print $6 }' "$work/results" | median) ms per file"
