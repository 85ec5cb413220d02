#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Velmoran
# needs, or with arguments just the packages named (the benchmarks' and the
# packaging's own tools). Idempotent: when everything is present it only
# checks and returns.
# Usage: bash scripts/install-deps.sh [PACKAGE...]
set -euo pipefail

packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins libqt6svg6
  libturbojpeg0-dev libjpeg-turbo-progs libpng-dev libwmf-dev libwmf-bin libemf2svg-dev fonts-urw-base35
  libheif-dev libheif-examples liblcms2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libwebp-dev libavif-dev libjxl-dev libpng-dev webp libavif-bin libjxl-tools
  libjxl-devtools
  libxcb1-dev xvfb xauth x11-utils openbox
  fonts-noto-cjk fonts-arphic-ukai fonts-arphic-uming
  qt6-translations-l10n
  desktop-file-utils appstream bash-completion groff-base
  python3 parallel
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
