#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds the program and the dial-service
# simulator with the release preset, starts the simulator on 127.0.0.1, writes
# a configuration for it beside the program (only when there is none) and
# starts rorIroz on the user's desktop. Arguments go to the program (for
# example DEBUG, to see the log pane).
#
# Without a display it runs everything on a private virtual X server instead,
# performs one scripted dial end to end, prints that dial's log lines and the
# path of a screenshot, and ends.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh

cmake --preset release
cmake --build --preset release --target rorIroz rorIroz-dial-simulator rorIroz-number-window

app="$root/build/release/app/rorIroz"
simulator="$root/build/release/tools/dial-simulator/rorIroz-dial-simulator"
numberwindow="$root/build/release/tools/number-window/rorIroz-number-window"

if [ -z "${DISPLAY:-}" ]; then
  echo "run: no display; running one scripted dial on a private virtual X server"
  exec "$root/tests/e2e/xsession.sh" --tray -- \
    bash "$root/scripts/demo-dial.sh" "$app" "$simulator" "$numberwindow" "$root/build/release/demo"
fi

# The simulator listens on a fixed port, so that the configuration written
# for it stays valid from one run to the next.
port=${RORIROZ_SIMULATOR_PORT:-47123}
config="$(dirname "$app")/rorIroz.cfg"
if [ ! -e "$config" ]; then
  cat >"$config" <<CFG
; rorIroz configuration for the local dial-service simulator (written by scripts/run.sh).
; For the real dial service put its dial address here, or copy this file next to
; where you start the program and edit it there.
UrlString  := 'http://127.0.0.1:$port/morvenk/info/vort/vort_dial_html?zielnummer=<DESTNUMBER>'
ErrorUrl   := 'loginError'
LoginOkUrl := 'aussendienst'
CFG
  echo "run: wrote $config"
fi

simulator_log=$(mktemp "${TMPDIR:-/tmp}/rorIroz-simulator.XXXXXX")
"$simulator" --port "$port" >"$simulator_log" 2>&1 &
simulator_pid=$!
trap 'kill "$simulator_pid" 2>/dev/null || true; wait "$simulator_pid" 2>/dev/null || true; rm -f "$simulator_log"' EXIT
for _ in $(seq 100); do
  grep -q '^listening on ' "$simulator_log" && break
  kill -0 "$simulator_pid" 2>/dev/null || { cat "$simulator_log" >&2; echo "run: the simulator did not start (port $port busy? set RORIROZ_SIMULATOR_PORT)" >&2; exit 1; }
  sleep 0.05
done

cat <<TXT
run: dial-service simulator on http://127.0.0.1:$port (log in with any user name and the password "demo")
run: starting rorIroz; it lives in the tray. Mark a number anywhere and press Ctrl+.
run: end it with "Beenden" in its tray menu.
TXT
# The program reads rorIroz.cfg from its working directory first: start it
# from its own folder so that the configuration beside it is the one used.
cd "$(dirname "$app")"
"$app" "$@"
