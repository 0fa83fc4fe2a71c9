#!/usr/bin/env bash
# Dial latency under a headless X11 desktop with the dial-service simulator:
# the time from the hotkey press to the "Opening" log line (the capture) and
# to the result balloon ("Call Success" is logged right after it), over a
# number of dials. Prints the median and the worst of each.
#
#   bench/dial_latency.sh [BUILD_DIR] [DIALS]
#
# BUILD_DIR defaults to build/dev, DIALS to 20. Needs the program, the
# simulator and the number window built in BUILD_DIR (the number window is tools/number-window). The press
# time is taken just before xdotool starts, so each figure includes xdotool's
# own start (a few milliseconds). Log times have millisecond resolution.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-$root/build/dev}
dials=${2:-20}
build=$(cd "$build" && pwd)

app="$build/app/rorIroz"
sim="$build/tools/dial-simulator/rorIroz-dial-simulator"
nw="$build/tools/number-window/rorIroz-number-window"
for f in "$app" "$sim" "$nw"; do
  [ -x "$f" ] || { echo "dial_latency: $f is missing; build it first" >&2; exit 2; }
done

if [ -z "${DISPLAY:-}" ] || [ -z "${DIAL_LATENCY_INNER:-}" ]; then
  exec env DIAL_LATENCY_INNER=1 "$root/tests/e2e/xsession.sh" --tray -- "$0" "$build" "$dials"
fi

source "$root/tests/e2e/dial_lib.sh"
dial_setup "$app" "$sim" "$nw" --auto-login --quiet

nw_cmd "clip benchmark clipboard" "ok clip"
dial_start_app

# Log the user in once; it is not measured.
dial_press '0891234' "Opening "
expect_log 'sucessfully logged in' 30
expect_log 'Unknown state.' 10

# Milliseconds since the epoch of the log line that contains TEXT after the mark.
line_ms() {
  local line stamp
  line=$(log_line_of "$1")
  [ -n "$line" ] || fail "no log line with '$1'"
  stamp=${line:0:23}
  echo $(( $(date -d "$stamp" +%s%N) / 1000000 ))
}

# Nanoseconds of the logger's counter column (CLOCK_MONOTONIC) of the log
# line that contains TEXT after the mark.
line_counter() {
  local line
  line=$(log_line_of "$1")
  [ -n "$line" ] || fail "no log line with '$1'"
  echo "$line" | awk '{print $3}'
}

capture=()
result=()
hotkey=()
attempt=()
balloon=()
page=()
for i in $(seq 1 "$dials"); do
  number="089 $((1000 + i))"
  dial_press "$number" "Opening "
  expect_log 'Call Success' 20
  expect_log 'Unknown state.' 10
  press_ms=$(( press_ns / 1000000 ))
  capture+=( $(( $(line_ms 'Opening ') - press_ms )) )
  result+=( $(( $(line_ms 'Call Success') - press_ms )) )
  hotkey+=( $(( $(line_ms 'Clipboard before: ') - press_ms )) )
  attempt+=( $(( ($(line_counter 'code: restore') - $(line_counter 'Begin Simulate Ctrl-C')) / 1000000 )) )
  balloon+=( $(( ($(line_counter 'Opening ') - $(line_counter 'Success, found Number: ')) / 1000000 )) )
  page+=( $(( ($(line_counter 'Call Success') - $(line_counter 'Opening ')) / 1000000 )) )
done

stats() {
  local sorted n
  sorted=$(printf '%s\n' "$@" | sort -n)
  n=$#
  local median worst
  median=$(echo "$sorted" | sed -n "$(( (n + 1) / 2 ))p")
  worst=$(echo "$sorted" | tail -n 1)
  echo "median ${median} ms, worst ${worst} ms"
}

echo "dial_latency: $dials dials"
echo "  hotkey -> \"Opening\" (capture):        $(stats "${capture[@]}")"
echo "  hotkey -> result balloon (\"Call Success\"): $(stats "${result[@]}")"
echo "  of which:"
echo "    hotkey -> \"Clipboard before\" (key grab, event delivery): $(stats "${hotkey[@]}")"
echo "    capture attempts (keys, 25 ms pause, clipboard read):  $(stats "${attempt[@]}")"
echo "    \"Wähle...\" balloon before the navigation:             $(stats "${balloon[@]}")"
echo "    \"Opening\" -> \"Call Success\" (page load, body text):   $(stats "${page[@]}")"
echo "  per dial (capture ms / result ms): $(paste -d/ <(printf '%s\n' "${capture[@]}") <(printf '%s\n' "${result[@]}") | tr '\n' ' ')"
