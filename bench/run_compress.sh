#!/usr/bin/env bash
# Times the single-picture compression side by side with public tools:
#   - bench/compress_bench (in process): a 20-megapixel JPEG opened at
#     divisor 5 to a finished preview; one quality change at 12 megapixels
#     against TurboJPEG's own compress + decompress;
#   - whole commands on the same 20-megapixel file, wall-clock time of each
#     process: `velmoran-cli compress` (divisor 5, quality 50), `vips thumbnail`
#     to the same size and quality, ImageMagick `convert -resize 20% -quality 50`.
# vips (libvips-tools) and ImageMagick are installed here, for this comparison only.
# Usage: bash bench/run_compress.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-7}"
build="${VELMORAN_BENCH_BUILD:-build-bench}"

bash scripts/install-deps.sh libvips-tools imagemagick

# ImageMagick's own program, whatever else answers to "convert" on the PATH.
im_convert=/usr/bin/convert-im6.q16
[ -x "$im_convert" ] || im_convert=/usr/bin/convert

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORAN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target compress_bench velmoran-cli -j 2

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "== in process"
"$build/bench/compress_bench" "$runs" "$work"
photo="$work/photo20.jpg"

# Median wall-clock milliseconds of `runs` runs of a command (after one warm-up run).
median_ms() {
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
  local times=() start end
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}

echo "== whole commands, 5472 x 3648 -> 1094 x 730, quality 50 (median of $runs)"
cli=$(median_ms "$build/cli/velmoran-cli" compress "$photo" "$work/cli.jpg")
vips=$(median_ms vips thumbnail "$photo" "$work/vips.jpg[Q=50]" 1094 --height 730)
magick=$(median_ms "$im_convert" "$photo" -resize 20% -quality 50 "$work/magick.jpg")
printf '%-44s %6s ms\n' "velmoran-cli compress" "$cli" "vips thumbnail" "$vips" "ImageMagick convert -resize 20%" "$magick"
for f in cli vips magick; do
  printf '%-8s %8s bytes, %s\n' "$f" "$(stat -c %s "$work/$f.jpg")" "$(vipsheader "$work/$f.jpg" | cut -d: -f2-)"
done
awk -v c="$cli" -v v="$vips" -v m="$magick" \
  'BEGIN { printf "velmoran-cli / vips: %.2f   velmoran-cli / ImageMagick: %.2f\n", c / v, c / m }'
