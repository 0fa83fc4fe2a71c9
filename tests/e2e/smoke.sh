#!/usr/bin/env bash
# Smoke test of the real program inside a private X11 desktop with a tray
# host (run it through xsession.sh --tray):
#
#   smoke.sh RORIROZ
#
# The first start asks for autostart (answered Yes: the XDG entry appears),
# embeds its icon into the tray and shows no window. A second start shows
# its message and ends with exit code 0 once it is confirmed. SIGTERM ends the
# first one in order: exit code 0, its logger's stop line, no browser helper
# process left behind. Every wait polls with a deadline.
set -euo pipefail

app=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/smoke_e2e.XXXXXX")
pid1=""
pid2=""
helpers=""

cleanup() {
  local pid
  for pid in $pid2 $pid1; do kill -KILL "$pid" 2>/dev/null || true; done
  for pid in $helpers; do kill -KILL "$pid" 2>/dev/null || true; done
  for pid in $pid2 $pid1; do wait "$pid" 2>/dev/null || true; done
  if [ -z "${KEEP_WORK:-}" ]; then rm -rf "$work"; else echo "work folder kept: $work" >&2; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "FAIL: $*" >&2
  import -window root "$work/failure.png" 2>/dev/null && echo "screen: $work/failure.png" >&2 || true
  for f in "$work"/first.out "$work"/second.out; do
    [ -f "$f" ] && { echo "--- $f (last 30 lines) ---" >&2; tail -n 30 "$f" >&2; }
  done
  exit 1
}

# shellcheck source=tests/e2e/wait_for.sh
source "$(dirname "${BASH_SOURCE[0]}")/wait_for.sh"

alive() { kill -0 "$1" 2>/dev/null; }
gone() { ! kill -0 "$1" 2>/dev/null; }
# The visible top-level windows of a process whose title begins with
# VORTroriroz (the tray icon's window, inside the tray host, does not count).
visible_windows() {
  local id top
  top=$(xwininfo -root -children 2>/dev/null | awk '$1 ~ /^0x/ { print $1 }')
  for id in $(xdotool search --onlyvisible --pid "$1" --name '^VORTroriroz' 2>/dev/null || true); do
    if grep -qix "$(printf '0x%x' "$id")" <<<"$top"; then echo "$id"; fi
  done
}
has_visible_window() { [ -n "$(visible_windows "$1")" ]; }
no_visible_window() { [ -z "$(visible_windows "$1")" ]; }
# Every process below $1.
descendants() {
  local child
  for child in $(pgrep -P "$1" || true); do
    echo "$child"
    descendants "$child"
  done
}
# Confirms the dialog of process $1 with its default button.
confirm_dialog() {
  local w
  w=$(visible_windows "$1" | head -n1)
  [ -n "$w" ] || return 1
  xdotool windowfocus --sync "$w" && xdotool key Return
}
tray_holds_icon() {
  local panel
  panel=$(xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ { print $1; exit }')
  [ -n "$panel" ] && grep -q '("rorIroz" "rorIroz")' <<<"$(xwininfo -tree -id "$panel")"
}

export HOME="$work/home" APPDATA="$work/appdata" XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$APPDATA" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
# Qt WebEngine refuses to run as root with its sandbox on.
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
entry="$XDG_CONFIG_HOME/autostart/$(basename "$app").desktop"

# --- first start: the autostart question, the tray icon, no window
"$app" >"$work/first.out" 2>&1 &
pid1=$!
wait_for 60 has_visible_window "$pid1" || fail "no autostart question from the first instance"
[ ! -e "$entry" ] || fail "the autostart entry exists before the answer"
wait_for 10 confirm_dialog "$pid1" || fail "could not answer the autostart question"
wait_for 10 test -s "$entry" || fail "Yes did not write the autostart entry"
exec_line=$(grep '^Exec=' "$entry")
case "$app" in
  *[!A-Za-z0-9/._+-]*) ;;  # a path that needs escapes; the unit tests cover those
  *) [ "$exec_line" = "Exec=\"$app\"" ] || fail "unexpected $exec_line" ;;
esac
grep -qx 'Type=Application' "$entry" || fail "no Type in the autostart entry"
grep -qx 'X-GNOME-Autostart-enabled=true' "$entry" || fail "autostart not enabled in the entry"
wait_for 30 tray_holds_icon || fail "the tray icon was not embedded in the tray host"
wait_for 10 no_visible_window "$pid1" || fail "the first instance shows a window"
alive "$pid1" || fail "the first instance ended"

# --- second start: the message, then the end with exit code 0
"$app" >"$work/second.out" 2>&1 &
pid2=$!
wait_for 60 has_visible_window "$pid2" || fail "the second instance showed no message"
alive "$pid1" || fail "the first instance ended when the second started"
wait_for 10 confirm_dialog "$pid2" || fail "could not confirm the message"
wait_for 30 gone "$pid2" || fail "the second instance did not end after its message"
rc=0; wait "$pid2" || rc=$?
pid2=""
[ "$rc" = 0 ] || fail "the second instance ended with exit code $rc"
alive "$pid1" || fail "the first instance is gone"

# --- SIGTERM: the first instance ends in order
helpers=$(descendants "$pid1")
[ -n "$helpers" ] || fail "no browser helper processes found below the first instance"
kill -TERM "$pid1"
wait_for 30 gone "$pid1" || fail "SIGTERM did not end the first instance"
rc=0; wait "$pid1" || rc=$?
pid1=""
[ "$rc" = 0 ] || fail "SIGTERM: exit code $rc"
helpers_gone() {
  local p
  for p in $helpers; do alive "$p" && return 1; done
  return 0
}
wait_for 15 helpers_gone || fail "browser helper processes left behind: $(ps -o pid=,args= -p "$(echo $helpers | tr ' ' ',')" || true)"
helpers=""
stopped=$(grep -l 'Logging stopped' "$APPDATA"/VORT/LOG/*.log 2>/dev/null | wc -l)
[ "$stopped" = 2 ] || fail "expected the stop line in both instances' logs, found it in $stopped file(s)"
[ -s "$entry" ] || fail "the autostart entry is gone"
echo "smoke: passed"
