#!/usr/bin/env bash
# Runs a command with a throwaway HOME and XDG directories, inside a private D-Bus session with
# an unlocked gnome-keyring (a real Secret Service). With --display it also runs under a private
# Xvfb server. With --no-keyring the session bus has no Secret Service at all: none runs and
# none can be started on demand. Nothing of the real user's home, keyring or display is touched.
#   session.sh [--display] [--no-keyring] COMMAND [ARGS...]
set -euo pipefail

display=0
while [[ "${1:-}" == --display || "${1:-}" == --no-keyring ]]; do
  case "$1" in
    --display) display=1 ;;
    --no-keyring) export CALYRA_NO_KEYRING=1 ;;
  esac
  shift
done

if [[ -z "${CALYRA_IN_SESSION:-}" ]]; then
  T=$(mktemp -d -p "${TMPDIR:-/tmp}" calyra-session.XXXXXX)
  xvfb_pid=
  # A private Xvfb. It picks a free display number itself (-displayfd), so parallel sessions
  # never race for one, and writes the number only once it accepts connections. -noreset keeps
  # it from resetting when its last client leaves (the accessibility bus launcher is one that
  # comes and goes), since a client that connects during a reset is refused.
  start_display() {
    local cookie n=
    cookie=$(mcookie)
    export XAUTHORITY="$T/xauthority"
    touch "$XAUTHORITY"
    # The server takes every cookie in its file whatever display it names.
    xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -auth "$XAUTHORITY" \
      3>"$T/display" </dev/null >"$T/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 600); do
      n=$(head -n1 "$T/display" 2>/dev/null || true)
      [[ "$n" =~ ^[0-9]+$ ]] && break
      n=
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.05
    done
    if [[ -z "$n" ]]; then
      echo "session: Xvfb did not start" >&2
      cat "$T/xvfb.log" >&2 || true
      exit 1
    fi
    xauth -q -f "$XAUTHORITY" add ":$n" . "$cookie"
    export DISPLAY=":$n"
  }
  # Chromium may start the document portal, which mounts a FUSE file system at run/doc that
  # goes away with the portal, possibly a moment after the session has ended. Removing the
  # throwaway directories (and ending the X server) never changes the command's exit status.
  cleanup() {
    if [[ -n "$xvfb_pid" ]]; then
      kill "$xvfb_pid" 2>/dev/null || true
      wait "$xvfb_pid" 2>/dev/null || true
    fi
    if mountpoint -q "$T/run/doc" 2>/dev/null; then
      fusermount3 -uz "$T/run/doc" 2>/dev/null || fusermount -uz "$T/run/doc" 2>/dev/null ||
        umount -l "$T/run/doc" 2>/dev/null || true
    fi
    rm -rf "$T" 2>/dev/null || { sleep 1 && rm -rf "$T" 2>/dev/null; } || true
  }
  trap cleanup EXIT
  mkdir -m 700 -p "$T/home" "$T/run"
  export HOME="$T/home" XDG_CACHE_HOME="$T/home/.cache" XDG_CONFIG_HOME="$T/home/.config" \
    XDG_DATA_HOME="$T/home/.local/share" XDG_RUNTIME_DIR="$T/run" CALYRA_IN_SESSION=1
  unset DBUS_SESSION_BUS_ADDRESS
  bus=()
  if [[ -n "${CALYRA_NO_KEYRING:-}" ]]; then
    # The standard session bus, without its service directories: nothing is activated, so the
    # Secret Service's name stays unowned.
    cat >"$T/bus.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    bus=(--config-file="$T/bus.conf")
  fi
  if ((display)); then
    start_display
  fi
  rc=0
  dbus-run-session "${bus[@]}" -- "$0" "$@" || rc=$?
  exit $rc
fi

[[ -n "${CALYRA_NO_KEYRING:-}" ]] && exec "$@"
# --unlock reads the password from stdin and creates the default ("login") collection.
eval "$(printf '%s' "calyra-test" | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
exec "$@"
