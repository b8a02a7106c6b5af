#!/usr/bin/env bash
# Sets everything up, builds in release mode, runs every benchmark and prints one table: each
# figure with its floor or peer measured in the same run, the ratio and the goal. Asserts
# nothing. The desktop figures run under a private Xvfb server and a throwaway HOME; all
# network traffic stays on 127.0.0.1.
#   scripts/bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
# The release build with the test-support programs the page benchmark needs (the fake provider).
cmake --preset release -DBUILD_TESTING=ON >/dev/null
cmake --build --preset release --target calyra calyra-dev calyra-fake-provider bare_webview \
  drawn_mark history_seed bridge_bench stream_bench history_scale_bench scanner_bench draft_bench \
  search_bench
tests/support/session.sh --display python3 bench/run_all.py build/release "${1:-5}"
