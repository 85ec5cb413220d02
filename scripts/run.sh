#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
# Without an X display it starts under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/app/velmoran "$@"
else
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ./build/app/velmoran "$@"
fi
