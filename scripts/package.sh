#!/usr/bin/env bash
# Builds the Debian package build/velmoran_VERSION_ARCH.deb (installs what
# building it needs: dpkg-shlibdeps comes with dpkg-dev, file finds the programs).
set -euo pipefail
cd "$(dirname "$0")/.."
need=()
for p in dpkg-dev file; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
bash scripts/build.sh
cd build
cpack -G DEB
