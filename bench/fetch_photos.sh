#!/usr/bin/env bash
# Fills DIR with real photographs (JPEG, 0.8 to 18 megapixels) taken from
# Debian packages: the nature and elephant wallpapers of mate-backgrounds and
# the sample photographs of python3-skimage. The packages are fetched with
# `apt-get download` and unpacked with `dpkg-deb -x` into a scratch folder, so
# nothing is installed. Prints the number of photographs copied.
# Usage: bash bench/fetch_photos.sh DIR
set -euo pipefail
dir="${1:?usage: fetch_photos.sh DIR}"
mkdir -p "$dir"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

packages=(mate-backgrounds python3-skimage)
if ! (cd "$scratch" && apt-get download "${packages[@]}" >/dev/null 2>&1); then
  # A machine that has never read the package lists needs one update first.
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  (cd "$scratch" && apt-get download "${packages[@]}" >/dev/null)
fi
for deb in "$scratch"/*.deb; do
  dpkg-deb -x "$deb" "$scratch/root"
done

cd "$scratch/root"
# Photographs only: the drawn desktop backgrounds, the PNG samples and the
# deliberately truncated test file are left out.
photos=(
  usr/share/backgrounds/mate/nature/*.jpg
  usr/share/backgrounds/mate/abstract/Elephants*.jpg
  usr/lib/python3/dist-packages/skimage/data/hubble_deep_field.jpg
  usr/lib/python3/dist-packages/skimage/data/retina.jpg
)
count=0
for photo in "${photos[@]}"; do
  [ -f "$photo" ] || continue
  cp "$photo" "$dir/"
  count=$((count + 1))
done
echo "$count"
