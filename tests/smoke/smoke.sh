#!/usr/bin/env bash
# The real desktop window under Xvfb (run through support/session.sh --display): title, size
# and its limits, the page drawn, Ctrl+E reaching the page as "menu-export" and the export's
# save dialog, the About panel with the application's icon, Ctrl+Q ending with status 0 and the
# database closed, and an unopenable database ending the process with its message.
#   smoke.sh CALYRA_EXECUTABLE
# Screenshots are left in ./smoke-out for a person to look at.
set -euo pipefail
APP=$1
OUT=$PWD/smoke-out
rm -rf "$OUT"
mkdir -p "$OUT"
pid=""
cleanup() { [[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null || true; }
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- calyra stderr" >&2
  grep -v dbus-daemon "$OUT/app.err" >&2 || true
  exit 1
}
# wait_for PATTERN SECONDS: until the shell's stderr has a line matching PATTERN.
wait_for() {
  for _ in $(seq 1 $(($2 * 5))); do
    grep -qE "$1" "$OUT/app.err" && return 0
    sleep 0.2
  done
  fail "timed out waiting for: $1"
}
# colours FILE: how many distinct colours the picture has below the menu bar.
colours() { convert "$1" -crop +0+40 +repage -format %k info:; }

# ---- a shell that cannot run: a time-stamped line and status 1 -----------------------------------
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$APP" >"$OUT/app.out" 2>"$OUT/app.err" || status=$?
((status == 1)) || fail "without a display: exit status $status"
grep -qE '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} gtk: cannot open display$' "$OUT/app.err" ||
  fail "without a display: no time-stamped log line"
echo "ok: without a display: $(cat "$OUT/app.err")"

# ---- start: the window opens while start-up runs -----------------------------------------------
CALYRA_SHELL_TRACE=1 "$APP" >"$OUT/app.out" 2>"$OUT/app.err" &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Calyra$' | head -1) ||
  fail "no visible window titled Calyra"
[[ $(xdotool getwindowname "$wid") == Calyra ]] || fail "title: $(xdotool getwindowname "$wid")"

info=$(xwininfo -id "$wid")
width=$(awk '/Width:/ {print $2}' <<<"$info")
height=$(awk '/Height:/ {print $2}' <<<"$info")
x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
[[ "$width x $height" == "1024 x 768" ]] || fail "size $width x $height, expected 1024 x 768"
# Centred on the 1280x1024 screen.
[[ "$x,$y" == "128,128" ]] || fail "position $x,$y, expected 128,128"
xprop -id "$wid" WM_NORMAL_HINTS | grep -q "program specified minimum size: 800 by 600" ||
  fail "minimum size hint: $(xprop -id "$wid" WM_NORMAL_HINTS)"
echo "ok: window Calyra, 1024x768 at $x,$y, minimum 800x600"

# ---- the page is drawn ---------------------------------------------------------------------------
wait_for '^calyra: trace: page loaded: calyra://app/$' 60
drawn=0
for _ in $(seq 1 60); do
  import -window "$wid" "$OUT/page.png"
  if (($(colours "$OUT/page.png") > 50)); then drawn=1 && break; fi
  sleep 1
done
((drawn)) || fail "the page was not drawn (see $OUT/page.png)"
echo "ok: page drawn ($OUT/page.png)"

# ---- the window cannot be made smaller than 800x600 -----------------------------------------------
xdotool windowsize --sync "$wid" 400 300 || true
sleep 1
small=$(xdotool getwindowgeometry "$wid" | awk '/Geometry:/ {print $2}')
[[ "$small" == 800x600 ]] || fail "resized to 400x300, got $small"
xdotool windowsize --sync "$wid" 1024 768 || true
echo "ok: resizing stops at 800x600"

# ---- Ctrl+E reaches the page as "menu-export"; the page's export asks where to save ---------------
xdotool windowfocus --sync "$wid"
xdotool key --clearmodifiers ctrl+e
wait_for '^calyra: trace: event menu-export delivered to [1-9][0-9]* listener' 30
echo "ok: Ctrl+E delivered menu-export to the page"
wait_for '^calyra: trace: download conversation\.md: asking where to save it$' 30
chooser=$(timeout 30 xdotool search --sync --onlyvisible --name '^Save File$' | head -1) ||
  fail "no save dialog"
import -window root "$OUT/save-dialog.png"
xdotool windowfocus --sync "$chooser"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$OUT/exported.md"
xdotool key --clearmodifiers Return
wait_for "^calyra: trace: download saved to file://$OUT/exported.md$" 30
for _ in $(seq 1 50); do [[ -f "$OUT/exported.md" ]] && break; sleep 0.2; done
[[ -f "$OUT/exported.md" ]] || fail "the export was not written"
echo "ok: the export was saved where the dialog said ($(stat -c %s "$OUT/exported.md") bytes)"

# ---- the About panel ----------------------------------------------------------------------------
xdotool windowfocus --sync "$wid"
xdotool key --clearmodifiers F10
sleep 0.5
xdotool key --clearmodifiers Down
sleep 0.5
xdotool key --clearmodifiers Return
about=$(timeout 30 xdotool search --sync --onlyvisible --name '^About Calyra$' | head -1) ||
  fail "the About panel did not open"
sleep 1
import -window "$about" "$OUT/about.png"
# The application's icon is drawn in the accent blue; without it the panel has none of that colour.
blue=$(convert "$OUT/about.png" -fuzz 15% -fill white -opaque '#5a7af5' -fill black +opaque white \
  -format '%[fx:mean]' info:)
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) > 0.02 else 1)" "$blue" ||
  fail "the About panel shows no icon (see $OUT/about.png)"
xdotool windowfocus --sync "$about"
xdotool key --clearmodifiers Escape
for _ in $(seq 1 50); do xdotool search --onlyvisible --name '^About Calyra$' >/dev/null || break; sleep 0.2; done
echo "ok: About panel with the icon opened and closed ($OUT/about.png)"

# ---- Ctrl+Q ends the application with status 0 and the database closed -------------------------
xdotool windowfocus --sync "$wid"
xdotool key --clearmodifiers ctrl+q
status=0
for _ in $(seq 1 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "still running 30 s after Ctrl+Q"
wait "$pid" || status=$?
pid=""
((status == 0)) || fail "exit status $status after Ctrl+Q"
[[ -f "$HOME/.calyra/history.db" ]] || fail "no history.db"
[[ ! -e "$HOME/.calyra/history.db-wal" ]] || fail "history.db-wal left behind"
[[ $(sqlite3 "$HOME/.calyra/history.db" 'PRAGMA integrity_check') == ok ]] || fail "history.db damaged"
echo "ok: Ctrl+Q ended with status 0, database closed"

# ---- a database that cannot be opened ends the process ---------------------------------------------
rm -rf "$HOME/.calyra/history.db"
mkdir -p "$HOME/.calyra/history.db/blocked"
status=0
timeout 120 "$APP" >"$OUT/app.out" 2>"$OUT/app.err" || status=$?
((status != 0 && status != 124)) || fail "unopenable database: exit status $status"
grep -q '^failed to open history db: ' "$OUT/app.err" || fail "no 'failed to open history db' message"
echo "ok: unopenable database ends with status $status: $(grep '^failed to open history db' "$OUT/app.err")"
