#!/usr/bin/env bash
# Sets everything up, builds, and runs every test suite (C++, page, end-to-end, window smoke)
# through CTest, which closes with its summary line.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
ctest --preset dev -j "$(nproc)" "$@"
