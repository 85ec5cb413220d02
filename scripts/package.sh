#!/usr/bin/env bash
# Builds the Debian package build/velmoran_VERSION_ARCH.deb (installs what
# building it needs: dpkg-shlibdeps comes with dpkg-dev, file finds the programs).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh dpkg-dev file
bash scripts/build.sh
cd build
cpack -G DEB
