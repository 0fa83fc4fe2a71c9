# Shared steps of the dial end-to-end test and the dial latency benchmark.
# Sourced; needs a display with a tray host (xsession.sh --tray), xdotool and
# xprop. Every wait polls with a deadline.

fail() {
  echo "FAIL: $*" >&2
  if [ -n "${work:-}" ]; then
    echo "--- program log (last 60 lines) ---" >&2
    log_text 2>/dev/null | tail -n 60 >&2 || true
    echo "--- simulator ---" >&2
    cat "$work/sim.out" >&2 2>/dev/null || true
    echo "--- number window ---" >&2
    cat "$work/nw.out" >&2 2>/dev/null || true
  fi
  exit 1
}

# shellcheck source=tests/e2e/wait_for.sh
source "$(dirname "${BASH_SOURCE[0]}")/wait_for.sh"

sim_pid=""
nw_pid=""
app_pid=""

dial_cleanup() {
  local pid
  exec 3>&- 2>/dev/null || true
  for pid in $app_pid $nw_pid $sim_pid; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in $app_pid $nw_pid $sim_pid; do
    # Give each up to 10 s, then force it.
    local n=0
    while kill -0 "$pid" 2>/dev/null && [ $n -lt 500 ]; do sleep 0.02; n=$((n + 1)); done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "${work:-}" ] && [ -z "${KEEP_WORK:-}" ]; then rm -rf "$work"; fi
}

# dial_setup RORIROZ SIMULATOR NUMBER_WINDOW [simulator options...]
# Makes the private folders, starts the simulator and the number window.
dial_setup() {
  app_bin=$(realpath "$1"); sim_bin=$(realpath "$2"); nw_bin=$(realpath "$3"); shift 3
  work=$(mktemp -d "${TMPDIR:-/tmp}/dial_e2e.XXXXXX")
  trap dial_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  export HOME="$work/home"
  export APPDATA="$work/appdata"
  export XDG_CONFIG_HOME="$work/config"
  export XDG_DATA_HOME="$work/data"
  export XDG_STATE_HOME="$work/state"
  export XDG_CACHE_HOME="$work/cache"
  mkdir -p "$HOME" "$APPDATA" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" \
    "$XDG_CACHE_HOME" "$work/run"
  # Chromium's sandbox refuses to run as root.
  if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
  # Autostart is already "registered", so no question blocks the start.
  mkdir -p "$XDG_CONFIG_HOME/autostart"

  "$sim_bin" --record "$work/dials.txt" "$@" >"$work/sim.out" 2>&1 &
  sim_pid=$!
  wait_for 10 grep -q '^listening on ' "$work/sim.out" || fail "the simulator did not start"
  port=$(sed -n 's|^listening on http://127.0.0.1:\([0-9]*\)$|\1|p' "$work/sim.out")
  [ -n "$port" ] || fail "no port in: $(cat "$work/sim.out")"
  : >"$work/dials.txt"

  mkfifo "$work/nw.in"
  "$nw_bin" <"$work/nw.in" >"$work/nw.out" 2>"$work/nw.err" &
  nw_pid=$!
  exec 3>"$work/nw.in"
  wait_for 10 grep -q '^ready$' "$work/nw.out" || fail "the number window did not start"
}

# nw_cmd COMMAND EXPECTED-PREFIX: sends a command to the number window and
# waits for its answer; the answer is left in nw_answer.
nw_cmd() {
  local before
  before=$(wc -l <"$work/nw.out")
  printf '%s\n' "$1" >&3
  local expected=$2
  nw_answer=""
  wait_for 10 nw_answered "$before" "$expected" || fail "the number window did not answer '$1'"
}
nw_answered() {
  nw_answer=$(tail -n +"$(( $1 + 1 ))" "$work/nw.out" | grep -m1 -F -- "$2" || true)
  [ -n "$nw_answer" ]
}

# The program's log as far as it is written: its log files, oldest first (a
# second start writes a file of its own).
log_text() {
  local files
  files=$(ls -tr "$APPDATA"/VORT/LOG/*.log 2>/dev/null) || return 0
  # shellcheck disable=SC2086
  cat $files
}
log_lines() { log_text | wc -l; }

# expect_log TEXT SECONDS: a log line written after the last mark contains TEXT.
expect_log() {
  wait_for "${2:-10}" log_has_since_mark "$1" || fail "no log line with '$1'"
}
log_has_since_mark() { log_text | tail -n +"$(( log_mark + 1 ))" | grep -q -F -- "$1"; }
# Log line number of the first line after the mark that contains TEXT, or nothing.
log_line_of() { log_text | tail -n +"$(( log_mark + 1 ))" | grep -m1 -F -- "$1"; }

app_window_visible() {
  xdotool search --onlyvisible --pid "$app_pid" --name '^VORTroriroz' >/dev/null 2>&1
}

# Visible tooltip-type windows of the program: the balloons a tray host
# without notifications gets drawn by Qt itself.
balloon_windows() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$app_pid" '' 2>/dev/null); do
    if xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q TOOLTIP; then echo "$w"; fi
  done
}
new_balloon() {
  local w
  for w in $(balloon_windows); do
    case " $balloons_before " in *" $w "*) ;; *) return 0 ;; esac
  done
  return 1
}
expect_balloon() {
  wait_for 10 new_balloon || fail "no new balloon was shown"
}

# Starts the program in its working folder with its configuration file and
# waits until its tray icon is there (it shows no window at the start).
dial_start_app() {
  cat >"$work/run/rorIroz.cfg" <<EOF
UrlString := 'http://127.0.0.1:$port/morvenk/info/vort/vort_dial_html?zielnummer=<DESTNUMBER>'
EOF
  # The autostart entry the program looks for, so that it asks nothing.
  printf '[Desktop Entry]\nType=Application\nName=rorIroz\nExec="%s"\n' \
    "$(realpath "$app_bin")" >"$XDG_CONFIG_HOME/autostart/$(basename "$app_bin").desktop"
  (cd "$work/run" && exec "$app_bin" >"$work/app.out" 2>"$work/app.err") &
  app_pid=$!
  wait_for 30 app_has_windows || fail "the program's tray icon did not appear"
  log_mark=$(log_lines)
  # The hotkey is grabbed at the end of the start-up, which no window or
  # log line shows: the first press is repeated until it arrives.
  first_press=1
}
app_has_windows() {
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended during its start"
  xdotool search --pid "$app_pid" '' >/dev/null 2>&1
}

# dial_press NUMBER OPENING-LINE: marks the number in the number window,
# presses Ctrl+. and waits for the "Opening" line.
dial_press() {
  nw_cmd "show $1" "ok show"
  wait_for 10 nw_take_focus || fail "the number window did not get the focus"
  log_mark=$(log_lines)
  balloons_before=" $(balloon_windows | tr '\n' ' ') "
  press_ns=$(date +%s%N)
  xdotool key --clearmodifiers ctrl+period
  if [ "${first_press:-0}" = 1 ]; then
    local tries=1
    while ! wait_for 3 log_has_since_mark "Clipboard before: "; do
      [ $tries -lt 10 ] || fail "the hotkey never reached the program"
      tries=$((tries + 1))
      press_ns=$(date +%s%N)
      xdotool key --clearmodifiers ctrl+period
    done
    first_press=0
  fi
  expect_log "$2" 20
}
nw_is_active() {
  nw_cmd "active" "active:"
  [ "$nw_answer" = "active:1" ]
}
# Without a window manager a program's own focus request carries its last
# event time and loses against a later focus change (the program's window
# coming forward for the login): xdotool sets the focus with the current time.
nw_take_focus() {
  nw_is_active && return 0
  xdotool search --onlyvisible --name '^rorIroz-number-window$' windowfocus >/dev/null 2>&1 || true
  sleep 0.05
  nw_is_active
}

expect_clipboard() {
  nw_cmd "getclip" "clip:"
  [ "$nw_answer" = "clip:$1" ] || fail "clipboard holds '${nw_answer#clip:}', expected '$1'"
}

# expect_dialled ESCAPED-NUMBER: the simulator's last recorded number.
expect_dialled() {
  wait_for 10 test -s "$work/dials.txt" || fail "the simulator received no number"
  local last
  last=$(tail -n 1 "$work/dials.txt")
  [ "$last" = "$1" ] || fail "the simulator received '$last', expected '$1'"
}

# Ends the program as the session's end would.
dial_stop_app() {
  kill -TERM "$app_pid"
  local n=0
  while kill -0 "$app_pid" 2>/dev/null && [ $n -lt 1000 ]; do sleep 0.02; n=$((n + 1)); done
  if kill -0 "$app_pid" 2>/dev/null; then fail "the program did not end on SIGTERM"; fi
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}
