#!/usr/bin/env bash
# The window's state across runs, under Xvfb (run through support/session.sh --display): size
# and position come back after a restart; a maximised window opens maximised at its size from
# before; a window.json that is damaged, or that places the window off the screen or at a size
# outside the screen and the minimum, is ignored or corrected and replaced; the window's own parts
# follow the page's mode (the menu bar is drawn dark under the dark page, and light once the page
# is switched to light).
#   window.sh CALYRA_EXECUTABLE
# Screenshots are left in ./window-out for a person to look at.
set -euo pipefail
APP=$1
OUT=$PWD/window-out
rm -rf "$OUT"
mkdir -p "$OUT"
STATE=$HOME/.calyra/window.json
pid=""
cleanup() { [[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null || true; }
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- calyra stderr" >&2
  grep -v dbus-daemon "$OUT/app.err" >&2 || true
  [[ -f $STATE ]] && { echo "--- window.json" >&2; cat "$STATE" >&2; }
  exit 1
}
start() {
  CALYRA_SHELL_TRACE=1 "$APP" >"$OUT/app.out" 2>"$OUT/app.err" &
  pid=$!
  wid=""
  for _ in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --pid "$pid" --name '^Calyra$' 2>/dev/null | head -1) || true
    [[ -n "$wid" ]] && break
    kill -0 "$pid" 2>/dev/null || fail "the application ended before showing its window"
    sleep 0.2
  done
  [[ -n "$wid" ]] || fail "no visible window titled Calyra"
}
# geometry: "WIDTHxHEIGHT+X+Y" of the window.
geometry() {
  xwininfo -id "$wid" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h "+" x "+" y}'
}
quit() {
  xdotool windowfocus --sync "$wid"
  xdotool key --clearmodifiers ctrl+q
  for _ in $(seq 1 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$pid" 2>/dev/null && fail "still running 30 s after Ctrl+Q"
  local status=0
  wait "$pid" || status=$?
  pid=""
  ((status == 0)) || fail "exit status $status after Ctrl+Q"
}
wait_for() {
  for _ in $(seq 1 $(($2 * 5))); do
    grep -qE "$1" "$OUT/app.err" && return 0
    sleep 0.2
  done
  fail "timed out waiting for: $1"
}
# stored KEY: a value from window.json ("" when absent); fails when the file is not valid JSON.
stored() {
  python3 -c 'import json,sys; v=json.load(open(sys.argv[1])).get(sys.argv[2], ""); print(json.dumps(v) if isinstance(v, bool) else v)' "$STATE" "$1" ||
    fail "window.json is not valid JSON"
}
# on_screen: the whole window lies on the 1280x1024 screen.
on_screen() {
  local g w h x y
  g=$(geometry)
  IFS='x+' read -r w h x y <<<"$g"
  ((x >= 0 && y >= 0 && x + w <= 1280 && y + h <= 1024)) || fail "window at $g is not on the screen"
}

# ---- size and position come back after a restart ------------------------------------------------
start
[[ $(geometry) == 1024x768+128+128 ]] || fail "first start: $(geometry), expected 1024x768+128+128"
xdotool windowsize --sync "$wid" 1100 850
xdotool windowmove --sync "$wid" 40 50
sleep 1
quit
[[ "$(stored width)x$(stored height)+$(stored x)+$(stored y) $(stored maximized)" == "1100x850+40+50 false" ]] ||
  fail "stored: $(cat "$STATE")"
[[ $(stat -c %a "$STATE") == 600 ]] || fail "window.json mode $(stat -c %a "$STATE")"
start
[[ $(geometry) == 1100x850+40+50 ]] || fail "after a restart: $(geometry), expected 1100x850+40+50"
quit
echo "ok: size and position kept across a restart (1100x850+40+50)"

# ---- maximised: opens maximised, and keeps the size to return to ---------------------------------
printf '{"width": 1000, "height": 700, "x": 10, "y": 20, "maximized": true}' >"$STATE"
start
xprop -id "$wid" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_HORZ ||
  fail "not maximised: $(xprop -id "$wid" _NET_WM_STATE)"
quit
[[ "$(stored width)x$(stored height) $(stored maximized)" == "1000x700 true" ]] || fail "stored: $(cat "$STATE")"
echo "ok: a maximised window opens maximised and keeps its size from before"

# ---- damaged or hostile window.json: ignored or corrected, then replaced -------------------------
# name|contents|expected geometry (empty: anywhere on the screen)
while IFS='|' read -r name contents expected; do
  printf '%b' "$contents" >"$STATE"
  start
  on_screen
  [[ -z "$expected" || $(geometry) == "$expected" ]] || fail "$name: $(geometry), expected $expected"
  got=$(geometry)
  quit
  [[ -n $(stored width) ]] || fail "$name: window.json not replaced"
  echo "ok: $name: opened at $got, window.json replaced"
done <<'CASES'
not JSON|\x00\xff{{{ not json|1024x768+128+128
deeply nested|[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[|1024x768+128+128
wrong types|{"width": "1100", "height": [850], "x": {}, "y": null}|1024x768+128+128
far off the screen|{"width": 1024, "height": 768, "x": 99999, "y": -99999}|1024x768+128+128
too small|{"width": 100, "height": 50, "x": 0, "y": 0}|800x600+0+0
larger than the screen|{"width": 9000, "height": 7000, "x": -50, "y": -50}|1280x1024+0+0
huge numbers|{"width": 1e308, "height": 18446744073709551615, "x": -1e308, "y": 0}|1024x768+128+128
CASES
mkdir -p "$STATE.d" && rm -f "$STATE" && mv "$STATE.d" "$STATE"
start
[[ $(geometry) == 1024x768+128+128 ]] || fail "a directory in window.json's place: $(geometry)"
quit
grep -q '^calyra: window state not saved: ' "$OUT/app.err" || fail "no note that the state was not saved"
rmdir "$STATE"
echo "ok: a directory in window.json's place: default window, a note that the state was not saved"

# ---- the window's own parts follow the page's mode --------------------------------------------------
# window.json remembers light; the page (nothing in its storage) is dark and says so once loaded.
printf '{"width": 1024, "height": 768, "mode": "light"}' >"$STATE"
start
wait_for '^calyra: trace: theme: light$' 30
wait_for '^calyra: trace: page loaded: calyra://app/$' 60
wait_for '^calyra: trace: theme: dark$' 30
sleep 2
# menu_bar_lightness NAME: the mean lightness (0 black, 1 white) of the menu bar, screenshot kept.
menu_bar_lightness() {
  import -window "$wid" "$OUT/$1.png"
  convert "$OUT/$1.png" -crop 1024x24+0+0 +repage -colorspace Gray -format '%[fx:mean]' info:
}
below() { python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)" "$@"; }
lightness=$(menu_bar_lightness dark-menu-bar)
below "$lightness" 0.35 || fail "the menu bar is not dark (mean lightness $lightness, see $OUT/dark-menu-bar.png)"
echo "ok: the menu bar turned dark with the page (mean lightness $lightness, $OUT/dark-menu-bar.png)"

# The page switched to light in its settings (Ctrl+, then Appearance, Theme: Light, Save; the
# points are those of the dialog in the 1024x768 window).
xdotool windowfocus --sync "$wid"
for _ in $(seq 1 30); do
  xdotool key --clearmodifiers ctrl+comma
  grep -q '^calyra: trace: event menu-settings delivered to [1-9]' "$OUT/app.err" && break
  sleep 1
done
wait_for '^calyra: trace: event menu-settings delivered to [1-9]' 5
sleep 3
click() {
  xdotool mousemove --window "$wid" "$1" "$2" click 1
  sleep 2
}
click 508 180 # the Appearance tab
click 373 390 # the Theme drop-down
click 365 417 # Light
click 659 527 # Save
wait_for '^calyra: trace: theme: light$' 30
sleep 2
lightness=$(menu_bar_lightness light-menu-bar)
below 0.65 "$lightness" || fail "the menu bar is not light (mean lightness $lightness, see $OUT/light-menu-bar.png)"
quit
[[ $(stored mode) == light ]] || fail "mode stored: $(stored mode)"
echo "ok: the menu bar turned light with the page (mean lightness $lightness, $OUT/light-menu-bar.png)"
