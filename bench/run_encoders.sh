#!/usr/bin/env bash
# Each output encoder as velmoran-cli calls it, side by side with the
# library's own command-line tool on the same pixels and settings: a PNG of
# a real photograph (bench/fetch_photos.sh) at 2 MP and at the size the main
# window previews a 20 MP photo at divisor 5 (1094 x 730), written as
#   WebP  velmoran-cli compress IN OUT --scale 1 --quality 75 --effort 7   | cwebp -q 75 -m 4
#   AVIF  ... --effort 2 (speed 9)                                        | avifenc --min/--max 16, alpha too, -s 9 -y 420 -j 1
#   JPEG XL ... --effort 3                                                | cjxl -d 2.35 -e 3 --num_threads=1
#   and the lossless WebP (--lossless --effort 7 against cwebp -lossless -exact -z 6)
# Both sides read the PNG and write the file, one process each. Median wall
# time of `runs` runs of each (/usr/bin/time), bytes of each file and their ratio.
# VELMORAN_BENCH_CLI names a velmoran-cli already built; otherwise it is built
# in build-bench/ (or $VELMORAN_BENCH_BUILD).
# Usage: bash bench/run_encoders.sh [runs] [photo]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
photo="${2:-}"
bash scripts/install-deps.sh webp libavif-bin libjxl-tools time
cli="${VELMORAN_BENCH_CLI:-}"
if [ -z "$cli" ]; then
  build="${VELMORAN_BENCH_BUILD:-build-bench}"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target velmoran-cli -j 2
  cli="$build/cli/velmoran-cli"
fi
export QT_QPA_PLATFORM=offscreen

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if [ -z "$photo" ]; then
  bash bench/fetch_photos.sh "$work/photos" >/dev/null
  photo=$(ls -S "$work"/photos/*.jpg | head -n 1)
fi
"$cli" compress "$photo" "$work/2mp.png" --fit 1732x1155 >/dev/null
"$cli" compress "$photo" "$work/preview.png" --size 1094x730 >/dev/null

# Median wall seconds of `runs` runs of a command.
median_time() {
  local times=()
  for _ in $(seq "$runs"); do
    /usr/bin/time -f %e -o "$work/t" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    times+=("$(cat "$work/t")")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}

row() {  # name ours... -- tool...
  local name=$1; shift
  local ours=() tool=()
  while [ "$1" != -- ]; do ours+=("$1"); shift; done; shift
  tool=("$@")
  local t1 t2 b1 b2
  t1=$(median_time "${ours[@]}"); b1=$(stat -c %s "$work/ours")
  t2=$(median_time "${tool[@]}"); b2=$(stat -c %s "$work/tool")
  awk -v n="$name" -v t1="$t1" -v t2="$t2" -v b1="$b1" -v b2="$b2" 'BEGIN {
    printf "| %s | %.2f s | %.2f s | %.2f | %d | %d | %.4f |\n", n, t1, t2, (t2 > 0 ? t1 / t2 : 0), b1, b2, b1 / b2 }'
}

echo "== $(basename "$photo"); $runs runs each; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| picture, format | velmoran-cli | tool | time ratio | bytes (ours) | bytes (tool) | bytes ratio |"
echo "|---|---|---|---|---|---|---|"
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
