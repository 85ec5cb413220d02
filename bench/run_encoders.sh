#!/usr/bin/env bash
# Each output encoder as velmoran-cli calls it, side by side with the
# library's own command-line tool on the same pixels and settings: a PNG of
# a real photograph (bench/fetch_photos.sh) at 2 MP and at the size the main
# window previews a 20 MP photo at divisor 5 (1094 x 730), written as
#   WebP  velmoran-cli compress IN OUT --scale 1 --quality 75 --effort 7   | cwebp -q 75 -m 4
#   AVIF  ... --effort 2 (speed 9)                                        | avifenc --min/--max 16, alpha too, -s 9 -y 420 -j 1
#   JPEG XL ... --effort 3                                                | cjxl -d 2.35 -e 3 --num_threads=1
#   and the lossless WebP (--lossless --effort 7 against cwebp -lossless -exact -z 6)
# Two comparisons, each on the same PNG file:
#  1. Whole processes: both sides read the PNG and write the file. Median
#     and best wall time of `runs` runs of each, bytes of each file and their
#     ratio; and the start of each program alone (--version), which the
#     whole-process times include, beside programs that only link Qt Core
#     or Qt Gui.
#  2. The encode alone: encoders_bench times, in its own process, the step
#     from the loaded picture to the file in memory as compress makes it
#     (packing the pixels, the library's import and encode, the mark); the
#     tools report their own encode time (cwebp -v "Time to encode picture",
#     which leaves out its import, counted in its reading; cjxl's MP/s over
#     --num_reps runs). avifenc reports none: AVIF has row 1 only.
#     Best and median wall time of `runs` encodes each.
# VELMORAN_BENCH_CLI names a velmoran-cli already built (encoders_bench is
# taken from the bench/ folder of the same build tree); otherwise both are
# built in build-bench/ (or $VELMORAN_BENCH_BUILD).
# Usage: bash bench/run_encoders.sh [runs] [photo]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
photo="${2:-}"
bash scripts/install-deps.sh webp libavif-bin libjxl-tools
cli="${VELMORAN_BENCH_CLI:-}"
if [ -z "$cli" ]; then
  build="${VELMORAN_BENCH_BUILD:-build-bench}"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORAN_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --target velmoran-cli encoders_bench -j 2
  cli="$build/cli/velmoran-cli"
fi
encoders_bench="$(dirname "$cli")/../bench/encoders_bench"
export QT_QPA_PLATFORM=offscreen

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if [ -z "$photo" ]; then
  bash bench/fetch_photos.sh "$work/photos" >/dev/null
  photo=$(ls -S "$work"/photos/*.jpg | head -n 1)
fi
"$cli" compress "$photo" "$work/2mp.png" --fit 1732x1155 >/dev/null
"$cli" compress "$photo" "$work/preview.png" --size 1094x730 >/dev/null

# Best and median wall seconds of `runs` runs of a command: "best median".
# Timed by bash's own clock in microseconds, without starting a process
# (/usr/bin/time counts hundredths, too coarse for a start of milliseconds).
times_of() {
  local times=() start end
  for _ in $(seq "$runs"); do
    start=${EPOCHREALTIME//[!0-9]/}
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=${EPOCHREALTIME//[!0-9]/}
    times+=("$((end - start))")
  done
  printf '%s\n' "${times[@]}" | sort -n |
    awk '{ a[NR] = $1 } END { printf "%.4f %.4f\n", a[1] / 1e6, a[int((NR + 1) / 2)] / 1e6 }'
}

row() {  # name ours... -- tool...
  local name=$1; shift
  local ours=() tool=()
  while [ "$1" != -- ]; do ours+=("$1"); shift; done; shift
  tool=("$@")
  local t1 t2 b1 b2
  t1=$(times_of "${ours[@]}"); b1=$(stat -c %s "$work/ours")
  t2=$(times_of "${tool[@]}"); b2=$(stat -c %s "$work/tool")
  awk -v n="$name" -v t1="$t1" -v t2="$t2" -v b1="$b1" -v b2="$b2" 'BEGIN {
    split(t1, o, " "); split(t2, t, " ")
    printf "| %s | %.3f s | %.3f s | %.2f | %.2f | %d | %d | %.4f |\n", n, o[2], t[2], o[2] / t[2], o[1] / t[1], b1, b2, b1 / b2 }'
}

echo "== $(basename "$photo"); $runs runs each; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| picture, format | velmoran-cli (median) | tool (median) | median ratio | best ratio | bytes (ours) | bytes (tool) | bytes ratio |"
echo "|---|---|---|---|---|---|---|---|"
for size in 2mp preview; do
  in="$work/$size.png"
  row "$size WebP q75" "$cli" compress "$in" "$work/ours" --scale 1 --format webp --quality 75 --effort 7 -- \
    cwebp -quiet -q 75 -m 4 "$in" -o "$work/tool"
  row "$size WebP lossless" "$cli" compress "$in" "$work/ours" --scale 1 --format webp --lossless --effort 7 -- \
    cwebp -quiet -lossless -exact -z 6 "$in" -o "$work/tool"
  row "$size AVIF q75" "$cli" compress "$in" "$work/ours" --scale 1 --format avif --quality 75 --effort 2 -- \
    avifenc --min 16 --max 16 --minalpha 16 --maxalpha 16 -s 9 -y 420 -j 1 "$in" -o "$work/tool"
  row "$size JPEG XL q75" "$cli" compress "$in" "$work/ours" --scale 1 --format jxl --quality 75 --effort 3 -- \
    cjxl -d 2.35 -e 3 --num_threads=1 "$in" "$work/tool"
done

# What any program built on Qt pays to start: programs that do nothing but
# link Qt Core, or Qt Gui (where QImage lives), built here.
printf '#include <QString>\nint main() { return int(QString().size()); }\n' > "$work/qt_core.cpp"
printf '#include <QImage>\nint main() { return QImage().width(); }\n' > "$work/qt_gui.cpp"
# shellcheck disable=SC2046
c++ -O2 -fPIC "$work/qt_core.cpp" -o "$work/qt-core-only" $(pkg-config --cflags --libs Qt6Core)
# shellcheck disable=SC2046
c++ -O2 -fPIC "$work/qt_gui.cpp" -o "$work/qt-gui-only" $(pkg-config --cflags --libs Qt6Gui)

echo
echo "== start of each program alone ($runs runs)"
echo "| program | best | median |"
echo "|---|---|---|"
for program in "$cli --version" "cwebp -version" "avifenc --version" "cjxl --version" \
               "$work/qt-core-only" "$work/qt-gui-only"; do
  # shellcheck disable=SC2086
  read -r best median < <(times_of $program)
  printf '| `%s` | %.1f ms | %.1f ms |\n' "${program#"$work"/}" "$(awk -v t="$best" 'BEGIN { print t * 1000 }')" \
    "$(awk -v t="$median" 'BEGIN { print t * 1000 }')"
done

# Best and median of a list of milliseconds, one a line: "best median".
best_median() { sort -n | awk '{ a[NR] = $1 } END { printf "%.1f %.1f\n", a[1], a[int((NR + 1) / 2)] }'; }

encode_row() {  # name ours-line tool-best tool-median
  awk -v n="$1" -v line="$2" -v tb="$3" -v tm="$4" 'BEGIN {
    split(line, f, " "); ob = f[3]; om = f[4]
    printf "| %s | %.1f ms | %.1f ms | %.1f ms | %.1f ms | %.2f | %.2f |\n", n, ob, om, tb, tm, ob / tb, om / tm }'
}

echo
echo "== the encode alone; $runs encodes each; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| picture, format | ours best | ours median | tool best | tool median | best ratio | median ratio |"
echo "|---|---|---|---|---|---|---|"
for size in 2mp preview; do
  in="$work/$size.png"
  "$encoders_bench" "$in" "$runs" > "$work/ours.txt" 2>/dev/null
  read -r tb tm < <(for _ in $(seq "$runs"); do
    cwebp -quiet -v -q 75 -m 4 "$in" -o "$work/tool" 2>&1 | awk '/Time to encode/ { print $5 * 1000 }'
  done | best_median)
  encode_row "$size WebP q75" "$(grep '^webp q75' "$work/ours.txt")" "$tb" "$tm"
  read -r tb tm < <(for _ in $(seq "$runs"); do
    cwebp -quiet -v -lossless -exact -z 6 "$in" -o "$work/tool" 2>&1 | awk '/Time to encode/ { print $5 * 1000 }'
  done | best_median)
  encode_row "$size WebP lossless" "$(grep '^webp lossless' "$work/ours.txt")" "$tb" "$tm"
  # cjxl: "W x H, geomean: G MP/s [min, max], N reps, 1 threads." (the word
  # before G varies with N): the best run is the fastest, the mean stands
  # for the median.
  read -r tb tm < <(cjxl -d 2.35 -e 3 --num_threads=1 --num_reps "$runs" "$in" "$work/tool" 2>&1 |
    awk '/ reps, / { gsub(/[\[\],]/, " "); px = $1 * $3 / 1e6; printf "%.1f %.1f\n", px / $8 * 1000, px / $5 * 1000 }')
  encode_row "$size JPEG XL q75" "$(grep '^jxl q75' "$work/ours.txt")" "$tb" "$tm"
done
