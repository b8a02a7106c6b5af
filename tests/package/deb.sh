#!/usr/bin/env bash
# The Debian package made from a build (CPack, as scripts/package.sh makes it): its dependencies
# come from the program, lintian reports no error, it holds the program, its web-process
# extension, the desktop entry, the AppStream metadata and the icons, and the program unpacked
# from it (dpkg-deb -x into a temporary root) opens its window titled Calyra at 1024x768 with the
# extension loaded from beside it, and quits with status 0.
# Run through support/session.sh --display.
#   deb.sh BUILD_DIR
set -euo pipefail
BUILD=$1
work=$(mktemp -d -p "${TMPDIR:-/tmp}" calyra-deb.XXXXXX)
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [[ -f "$work/app.err" ]] && grep -v dbus-daemon "$work/app.err" >&2
  exit 1
}

# ---- the package ------------------------------------------------------------------------------
cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/out/calyra_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libgtk-3-0 libwebkit2gtk-4.1-0 libsqlite3-0 libcurl4 libsecret-1-0; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
echo "ok: $(basename "$deb"), Depends: $depends"

lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian"; }
grep -q '^E:' "$work/lintian.log" && { cat "$work/lintian.log" >&2; fail "lintian errors"; }
echo "ok: lintian reports no error ($(grep -c '^W:' "$work/lintian.log" || true) warnings)"

# ---- what it installs -------------------------------------------------------------------------
root=$work/root
dpkg-deb -x "$deb" "$root"
share=$root/usr/share
[[ -x $root/usr/bin/calyra ]] || fail "no usr/bin/calyra"
desktop-file-validate "$share/applications/com.calyra.app.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$share/metainfo/com.calyra.app.metainfo.xml" >/dev/null ||
  fail "AppStream metadata"
grep -q '^Icon=com.calyra.app$' "$share/applications/com.calyra.app.desktop" || fail "desktop entry icon"
[[ -s $share/icons/hicolor/scalable/apps/com.calyra.app.svg ]] || fail "no scalable icon"
for size in 48 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/com.calyra.app.png
  [[ -f $png ]] || fail "no ${size}px icon"
  [[ $(identify -format %wx%h "$png") == "${size}x${size}" ]] || fail "$png is $(identify -format %wx%h "$png")"
done
extension=$root/usr/lib/calyra/web-extensions/libcalyra-web-extension.so
[[ -f $extension ]] || fail "no web-process extension under usr/lib/calyra/web-extensions"
echo "ok: program, web-process extension, desktop entry, metainfo and icons (scalable, 48, 128, 256) installed"

# ---- the unpacked program runs ------------------------------------------------------------------
"$root/usr/bin/calyra" >"$work/app.out" 2>"$work/app.err" &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Calyra$' | head -1) ||
  fail "no visible window titled Calyra"
geometry=$(xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[[ $geometry == 1024x768 ]] || fail "size $geometry, expected 1024x768"
echo "ok: the unpacked program opened its window Calyra at $geometry"
# It found its extension relative to itself: its web process has it loaded.
loaded=""
for _ in $(seq 1 50); do
  for child in $(pgrep -P "$pid"; pgrep -P "$(pgrep -d, -P "$pid")" 2>/dev/null); do
    [[ $(cat "/proc/$child/comm" 2>/dev/null) == WebKitWebProces ]] &&
      grep -q "$(realpath "$extension")" "/proc/$child/maps" 2>/dev/null && loaded=$child
  done
  [[ -n $loaded ]] && break
  sleep 0.2
done
[[ -n $loaded ]] || fail "the web process did not load $extension"
echo "ok: its web process loaded the extension from the unpacked tree"
xdotool windowfocus --sync "$wid"
xdotool key --clearmodifiers ctrl+q
for _ in $(seq 1 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "still running 30 s after Ctrl+Q"
status=0
wait "$pid" || status=$?
pid=""
((status == 0)) || fail "exit status $status after Ctrl+Q"
echo "ok: Ctrl+Q ended it with status 0"
