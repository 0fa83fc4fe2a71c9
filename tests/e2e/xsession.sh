#!/usr/bin/env bash
# Runs one command inside a private, headless X11 desktop and cleans up after it.
#
#   xsession.sh [--tray] [--screen WxHxD] [--] command [args...]
#
# Starts Xvfb on a free display (-displayfd), with --tray also a system-tray
# host (trayer), and runs the command inside its own D-Bus session with
# DISPLAY, XDG_RUNTIME_DIR (a fresh private folder) and QT_QPA_PLATFORM=xcb.
# Exits with the command's exit status; 125 when the desktop could not start.
# Everything it started is ended on exit, also when the command fails or the
# script itself is interrupted.
set -uo pipefail

tray=0
screen=1280x1024x24
while [ $# -gt 0 ]; do
  case "$1" in
    --tray) tray=1; shift ;;
    --screen) screen="$2"; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: xsession.sh [--tray] [--screen WxHxD] [--] command [args...]" >&2
  exit 2
fi

for tool in Xvfb dbus-run-session; do
  command -v "$tool" >/dev/null 2>&1 || { echo "xsession: $tool is not installed" >&2; exit 125; }
done
if [ "$tray" = 1 ] && ! command -v trayer >/dev/null 2>&1; then
  echo "xsession: trayer is not installed" >&2; exit 125
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/xsession.XXXXXX") || exit 125
chmod 700 "$work"
xvfb_pid=""
tray_pid=""

cleanup() {
  local pid
  for pid in $tray_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $tray_pid $xvfb_pid; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# shellcheck source=tests/e2e/wait_for.sh
source "$(dirname "${BASH_SOURCE[0]}")/wait_for.sh"

# Xvfb picks the first display whose socket is free. Two servers starting at
# the same moment can both pick the same one, so starts are taken one at a
# time (the lock is held until the server accepts connections).
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  wait_for 30 test -s "$work/display"
}
exec 9>"${TMPDIR:-/tmp}/.xsession-start-$(id -u).lock"
flock -w 120 9 || { echo "xsession: could not take the start lock" >&2; exit 125; }
started=0
start_xvfb && started=1
flock -u 9
exec 9>&-
if [ "$started" != 1 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
  echo "xsession: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 125
fi
export DISPLAY=":$(head -n1 "$work/display")"

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS

if [ "$tray" = 1 ]; then
  trayer --edge top --align right --widthtype request --height 24 \
    --transparent false --SetDockType true >"$work/trayer.log" 2>&1 &
  tray_pid=$!
  # The tray host owns the selection _NET_SYSTEM_TRAY_S0 once it is ready.
  tray_ready() { xwininfo -root -tree 2>/dev/null | grep -q '"panel": ("panel" "trayer")'; }
  if ! wait_for 20 tray_ready; then
    echo "xsession: the tray host did not start on $DISPLAY:" >&2
    cat "$work/trayer.log" "$work/xvfb.log" >&2
    exit 125
  fi
fi

dbus-run-session -- "$@"
exit $?
