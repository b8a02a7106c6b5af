#!/usr/bin/env bash
# Builds the Debian package of the desktop application: an optimised build, then CPack, whose
# package depends on what dpkg-shlibdeps reads off the program. Prints the package's path.
#   scripts/package.sh [OUTPUT_DIR]    (default: build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/release}")

scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
mkdir -p "$out"
cpack --config build/release/CPackConfig.cmake -G DEB -B "$out" >&2
rm -rf "$out/_CPack_Packages"
ls "$out"/calyra_*.deb
