#!/usr/bin/env bash
# One running instance per user, under Xvfb (run through support/session.sh --display): a second
# launch ends with status 0 and brings the first window forward, which stays the only one; a
# first instance killed with SIGKILL leaves nothing behind that blocks the next start; without a
# D-Bus session bus the application still runs, on its own, with a note on standard error.
#   instance.sh CALYRA_EXECUTABLE
set -euo pipefail
APP=$1
OUT=$PWD/instance-out
rm -rf "$OUT"
mkdir -p "$OUT"
pid=""
cleanup() { [[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null || true; }
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$OUT"/*.err; do
    echo "--- $f" >&2
    grep -v dbus-daemon "$f" >&2 || true
  done
  exit 1
}
# start NAME [ENV...]: starts the application in the background (pid), stderr in NAME.err.
start() {
  local name=$1
  shift
  env CALYRA_SHELL_TRACE=1 "$@" "$APP" >"$OUT/$name.out" 2>"$OUT/$name.err" &
  pid=$!
}
# window_of PID: the visible window titled Calyra that PID shows.
window_of() {
  local wid=""
  for _ in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --pid "$1" --name '^Calyra$' 2>/dev/null | head -1) || true
    [[ -n "$wid" ]] && break
    kill -0 "$1" 2>/dev/null || fail "process $1 ended before showing its window"
    sleep 0.2
  done
  [[ -n "$wid" ]] || fail "no visible window titled Calyra from process $1"
  echo "$wid"
}
visible_windows() { xdotool search --onlyvisible --name '^Calyra$' 2>/dev/null | wc -l; }
# quit WID NAME: Ctrl+Q in the window; the process ends with status 0.
quit() {
  xdotool windowfocus --sync "$1"
  xdotool key --clearmodifiers ctrl+q
  for _ in $(seq 1 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$pid" 2>/dev/null && fail "$2: still running 30 s after Ctrl+Q"
  local status=0
  wait "$pid" || status=$?
  pid=""
  ((status == 0)) || fail "$2: exit status $status after Ctrl+Q"
}
wait_for() {  # wait_for PATTERN FILE SECONDS
  for _ in $(seq 1 $(($3 * 5))); do
    grep -qE "$1" "$2" && return 0
    sleep 0.2
  done
  fail "timed out waiting for '$1' in $2"
}

# ---- a second launch raises the first window and ends with status 0 -------------------------------
start first
first=$pid
wid=$(window_of "$first")
wait_for '^calyra: trace: page loaded: ' "$OUT/first.err" 60
status=0
timeout 120 "$APP" >"$OUT/second.out" 2>"$OUT/second.err" || status=$?
((status == 0)) || fail "second launch: exit status $status"
wait_for '^calyra: trace: activated by another launch: window raised$' "$OUT/first.err" 30
kill -0 "$first" 2>/dev/null || fail "the first instance ended"
(($(visible_windows) == 1)) || fail "$(visible_windows) windows titled Calyra after the second launch"
[[ $(xdotool search --onlyvisible --name '^Calyra$') == "$wid" ]] || fail "the visible window is not the first one"
echo "ok: a second launch ended with status 0; the first window was raised and is the only one"

# ---- a first instance killed outright does not block the next start --------------------------------
kill -9 "$first"
wait "$first" 2>/dev/null || true
pid=""
for _ in $(seq 1 150); do (($(visible_windows) == 0)) && break; sleep 0.2; done
start after-kill
wid=$(window_of "$pid")
(($(visible_windows) == 1)) || fail "$(visible_windows) windows titled Calyra after the restart"
quit "$wid" "after SIGKILL"
echo "ok: after SIGKILL of the running instance a new launch opened its window"

# ---- no D-Bus session bus: runs on its own, with a note -------------------------------------------
start no-bus DBUS_SESSION_BUS_ADDRESS="unix:path=$OUT/no-such-bus"
wid=$(window_of "$pid")
grep -q '^calyra: no D-Bus session bus' "$OUT/no-bus.err" || fail "no note about the missing session bus"
quit "$wid" "without a session bus"
echo "ok: without a session bus: $(grep '^calyra: no D-Bus' "$OUT/no-bus.err")"
