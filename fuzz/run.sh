#!/usr/bin/env bash
# Builds the fuzz preset (build/fuzz) when needed and runs every libFuzzer target from its
# corpus in fuzz/corpus/<target>/ (kept in the repository).
#   fuzz/run.sh short                  about 30 s per target, two at a time (the test command)
#   fuzz/run.sh long [seconds]         each target for that long (default 600), one at a time,
#                                      starting from the kept corpus; the inputs that reach new
#                                      code are merged back into fuzz/corpus/<target>/ (commit
#                                      them), and a table of executions and findings ends it
# A crash or a failed property stops that target with the failing input saved under
# build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-short}
case "$mode" in
  short) seconds=30 jobs=${FUZZ_JOBS:-2} ;;
  long) seconds=${2:-600} jobs=${FUZZ_JOBS:-1} ;;
  *) echo "usage: fuzz/run.sh short | long [seconds-per-target]" >&2; exit 2 ;;
esac

targets=(line_splitter stream_claude stream_chat bridge_call settings_config json_parse
  provider_answer scanner_match scanner_manifest custom_providers window_state history_upgrade
  search_query)

build=build/fuzz
if [[ ! -f $build/build.ninja ]]; then
  cmake --preset fuzz >/dev/null
fi
cmake --build $build -j "${FUZZ_BUILD_JOBS:-2}" --target calyra_fuzz

mkdir -p $build/findings $build/logs
run_one() {
  local t=$1 work
  work=$(mktemp -d -p "${TMPDIR:-/tmp}" "calyra-fuzz-$t.XXXXXX")
  mkdir -p "fuzz/corpus/$t"
  local log=$build/logs/$t.log rc=0 before
  before=$(find "fuzz/corpus/$t" -type f | wc -l)
  "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$t-" "$work" "fuzz/corpus/$t" \
    >"$log" 2>&1 || rc=$?
  local runs secs added=0 findings=0
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n1)
  ((rc == 0)) || findings=1
  if [[ $mode == long ]]; then
    # Only inputs that add coverage join the kept corpus.
    "$build/fuzz/$t" -merge=1 -timeout=10 -rss_limit_mb=2048 "fuzz/corpus/$t" "$work" \
      >>"$build/logs/$t.merge.log" 2>&1 || true
    added=$(($(find "fuzz/corpus/$t" -type f | wc -l) - before))
  fi
  rm -rf "$work"
  if [[ $mode == long ]]; then
    printf '| %-17s | %12s | %5s | %6s | %8s |\n' "$t" "${runs:-?}" "${secs:-?}" "+$added" \
      "$findings"
  fi
  if ((rc != 0)); then
    echo "fuzz: $t FAILED (status $rc); log $log" >&2
    grep -m3 -E 'ERROR|property failed|runtime error|Test unit written' "$log" >&2 || true
    return 1
  fi
  [[ $mode == long ]] ||
    printf 'fuzz: %-17s %10s executions in %4s s, no finding\n' "$t" "${runs:-?}" "${secs:-?}"
}
export -f run_one
export build mode seconds

if [[ $mode == long ]]; then
  echo "| target            |   executions |     s | corpus | findings |"
  echo "|-------------------|--------------|-------|--------|----------|"
fi
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {}
