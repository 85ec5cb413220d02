#!/usr/bin/env bash
# Times `velmoran-cli batch` side by side with the tools people use for a
# folder of photos: every real photograph of bench/fetch_photos.sh (JPEG,
# 0.8 to 18 megapixels, from Debian packages) to exactly 800 x 600 at
# quality 75 with
#   - velmoran-cli batch SRC DST --size 800x600 --quality 75 (one worker per core)
#   - vipsthumbnail -s 800x600! -o DST/%s.jpg[Q=75]
#   - ImageMagick mogrify -path DST -resize 800x600! -quality 75
# in turns, `runs` times each. Images per second from the median wall-clock
# time of each whole command, processor time (user + system) and peak memory
# (maximum resident set, /usr/bin/time -v) of each. Every output is checked
# to be 800 x 600. vips (libvips-tools) and ImageMagick are installed here,
# for this comparison only.
# With FORMAT=webp every tool writes WebP at quality 75 instead (velmoran-cli
# batch --format webp, vipsthumbnail's DST/%s.webp[Q=75], mogrify -format webp).
# VELMORAN_BENCH_CLI names a velmoran-cli already built instead of building one.
# Usage: [FORMAT=webp] bash bench/run_batch.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
build="${VELMORAN_BENCH_BUILD:-build-bench}"
fmt="${FORMAT:-jpg}"

bash scripts/install-deps.sh libvips-tools imagemagick time
mogrify=/usr/bin/mogrify-im6.q16
[ -x "$mogrify" ] || mogrify=/usr/bin/mogrify

cli="${VELMORAN_BENCH_CLI:-}"
if [ -z "$cli" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target velmoran-cli -j 2
  cli="$build/cli/velmoran-cli"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
photos="$work/photos"
count=$(bash bench/fetch_photos.sh "$photos")
megapixels=$(vipsheader -f width "$photos"/*.jpg | paste - <(vipsheader -f height "$photos"/*.jpg) |
             awk '{ s += $1 * $2 } END { printf "%.0f", s / 1e6 }')

# One run of a tool into a fresh folder: "wall_seconds cpu_seconds peak_kb".
run_once() {
  local tool=$1 out="$work/out-$1"
  rm -rf "$out" && mkdir -p "$out"
  local cmd
  case $tool in
    velmoran) cmd=("$cli" batch "$photos" "$out" --size 800x600 --quality 75)
              [ "$fmt" = jpg ] || cmd+=(--format "$fmt") ;;
    vips) cmd=(vipsthumbnail -s '800x600!' -o "$out/%s.$fmt[Q=75]" "$photos"/*.jpg) ;;
    magick) cmd=("$mogrify" -path "$out" -resize '800x600!' -quality 75 -format "$fmt" "$photos"/*.jpg) ;;
  esac
  /usr/bin/time -v -o "$work/time.txt" "${cmd[@]}" >/dev/null 2>"$work/err.txt" ||
    { echo "$tool failed: $(cat "$work/err.txt")" >&2; exit 1; }
  local made
  made=$(vipsheader -f width "$out"/*."$fmt" | paste - <(vipsheader -f height "$out"/*."$fmt") | grep -c '^800.600$')
  [ "$made" -eq "$count" ] || { echo "$tool wrote $made of $count pictures at 800 x 600" >&2; exit 1; }
  awk -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, p, ":"); w = 0; for (i = 1; i <= n; i++) w = w * 60 + p[i] }
    /User time/ { c += $2 } /System time/ { c += $2 }
    /Maximum resident set size/ { m = $2 }
    END { printf "%.3f %.3f %d\n", w, c, m }' "$work/time.txt"
}

echo "== $count photos, $megapixels megapixels in all, to 800 x 600 $fmt at quality 75; $runs runs each"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for tool in velmoran vips magick; do run_once "$tool" >/dev/null; done  # warm the page cache
for _ in $(seq "$runs"); do
  for tool in velmoran vips magick; do echo "$tool $(run_once "$tool")"; done
done >"$work/results.txt"
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
printf '%-44s %10s %10s %10s %10s\n' "command" "images/s" "wall s" "cpu s" "peak MB"
declare -A rate peak
for tool in velmoran vips magick; do
  wall=$(awk -v t="$tool" '$1 == t { print $2 }' "$work/results.txt" | median)
  cpu=$(awk -v t="$tool" '$1 == t { print $3 }' "$work/results.txt" | median)
  kb=$(awk -v t="$tool" '$1 == t && $4 > m { m = $4 } END { print m }' "$work/results.txt")
  rate[$tool]=$(awk -v n="$count" -v w="$wall" 'BEGIN { printf "%.1f", n / w }')
  peak[$tool]=$(awk -v k="$kb" 'BEGIN { printf "%.0f", k / 1024 }')
  case $tool in
    velmoran) name="velmoran-cli batch --size 800x600" ;;
    vips) name="vipsthumbnail -s 800x600! ($(vips --version | cut -d- -f2))" ;;
    magick) name="mogrify -resize 800x600! ($("$mogrify" -version | sed -n 's/^Version: ImageMagick \([0-9.-]*\).*/\1/p'))" ;;
  esac
  printf '%-44s %10s %10s %10s %10s\n' "$name" "${rate[$tool]}" "$wall" "$cpu" "${peak[$tool]}"
done
awk -v v="${rate[velmoran]}" -v s="${rate[vips]}" -v m="${rate[magick]}" -v pv="${peak[velmoran]}" -v ps="${peak[vips]}" \
  'BEGIN { printf "velmoran / vipsthumbnail: %.2f x the images per second, %.2f x the peak memory; / mogrify: %.1f x\n", v / s, pv / ps, v / m }'
