#!/usr/bin/env bash
# Sets everything up, builds, and starts Calyra. Without a display it starts the development
# host instead and prints the address to open in a browser.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -x build/release/calyra ]]; then
  exec build/release/calyra "$@"
fi
echo "run: no display; starting the development host (open the address below in a browser)"
exec build/release/calyra-dev "$@"
