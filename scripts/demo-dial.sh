#!/usr/bin/env bash
# One scripted dial on a private X server with a tray host (run it through
# tests/e2e/xsession.sh --tray):
#
#   demo-dial.sh RORIROZ SIMULATOR NUMBER_WINDOW OUTPUT_FOLDER
#
# A window shows a marked number; Ctrl+. meets the simulator's login page,
# which logs itself in; Ctrl+. again dials. Prints the log lines of the dial
# and the path of a screenshot taken right after the result balloon.
set -euo pipefail

app=$1
simulator=$2
numberwindow=$3
out=$4

# shellcheck source=tests/e2e/dial_lib.sh
source "$(dirname "$0")/../tests/e2e/dial_lib.sh"

dial_setup "$app" "$simulator" "$numberwindow" --auto-login
nw_cmd "clip text on the clipboard before the dial" "ok clip"
dial_start_app

number='+49 (89) 12-34'
echo "demo: marking \"$number\" and pressing Ctrl+. (the first time the service asks for a login)"
dial_press "$number" 'Opening http://127.0.0.1:'"$port"'/'
expect_log 'sucessfully logged in' 30
expect_log 'Done:about:blank' 10

echo "demo: logged in through the embedded browser; pressing Ctrl+. again"
dial_press "$number" 'Opening http://127.0.0.1:'"$port"'/'
dial_mark=$log_mark
expect_log 'Call Success' 30
expect_balloon

mkdir -p "$out"
shot="$out/rorIroz-dial.png"
import -window root "$shot"

echo
echo "demo: log lines of the dial:"
log_text | tail -n +"$(( dial_mark + 1 ))" | sed 's/^/  /'
echo
echo "demo: the simulator received: $(tail -n 1 "$work/dials.txt")"
echo "demo: screenshot: $shot"
dial_stop_app
echo "demo: done"
