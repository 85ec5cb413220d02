#!/usr/bin/env bash
# Builds the Debian package build-deb/velmoran_VERSION_ARCH.deb: a hardened
# release build of the programs, their desktop files and nothing else (no
# tests), then CPack. Installs what building it needs (dpkg-shlibdeps comes
# with dpkg-dev, file finds the programs). Set CMAKE_CXX_COMPILER_LAUNCHER=ccache
# in the environment to build through ccache.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/install-deps.sh dpkg-dev file
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORAN_BUILD_TESTS=OFF -DVELMORAN_BUILD_BENCH=OFF >/dev/null
cmake --build build-deb -j "$(nproc)"
cd build-deb
cpack -G DEB
