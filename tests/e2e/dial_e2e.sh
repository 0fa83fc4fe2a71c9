#!/usr/bin/env bash
# One whole dial session against the dial-service simulator, inside a private
# X11 desktop with a tray host (run it through xsession.sh --tray):
#
#   dial_e2e.sh RORIROZ SIMULATOR NUMBER_WINDOW
#
# The program starts hidden with its configuration file pointing at the
# simulator. A marked number and Ctrl+. meet the login page (the window comes
# forward), the simulator's auto-login logs in through the embedded browser,
# and further presses dial: an accepted number ("Call Success"), a rejected
# one ("Call Failed") and one with a trailing CR LF. Each time the simulator
# must have received the number exactly and the user's clipboard text must be
# back. After a restart the login is still there. Everything is polled with
# deadlines.
set -euo pipefail

app=$1
simulator=$2
numberwindow=$3

# shellcheck source=tests/e2e/dial_lib.sh
source "$(dirname "$0")/dial_lib.sh"

dial_setup "$app" "$simulator" "$numberwindow" --auto-login

previous='Vorheriger Text: äöü <b>&</b>'
nw_cmd "clip $previous" "ok clip"
dial_start_app

# 1: the login page, then the automatic login through the browser.
dial_press '0891234' 'Opening http://127.0.0.1:'"$port"'/morvenk/info/vort/vort_dial_html?zielnummer=0891234'
expect_log 'Done:http://127.0.0.1:'"$port"'/morvenk/loginError' 20
wait_for 10 app_window_visible || fail "the window did not come forward on the login page"
expect_balloon
expect_log 'sucessfully logged in' 20
expect_log 'Done:about:blank' 10
expect_clipboard "$previous"
[ ! -s "$work/dials.txt" ] || fail "a number arrived before the login: $(cat "$work/dials.txt")"

# 2: an accepted number with blanks, a plus sign and parentheses.
dial_press '+49 (89) 12-34' 'Opening http://127.0.0.1:'"$port"'/morvenk/info/vort/vort_dial_html?zielnummer=%2B49+%2889%29+12-34'
expect_log 'Call Success' 20
expect_balloon
expect_dialled '+49 (89) 12-34'
expect_clipboard "$previous"
expect_log 'Done:about:blank' 10

# 3: a rejected number.
dial_press '12a' 'Opening http://127.0.0.1:'"$port"'/morvenk/info/vort/vort_dial_html?zielnummer=12a'
expect_log 'Call Failed' 20
expect_balloon
expect_dialled '12a'
expect_clipboard "$previous"

# 4: a number copied from a table cell, with its line break.
dial_press '089 1234\r\n' 'Opening http://127.0.0.1:'"$port"'/morvenk/info/vort/vort_dial_html?zielnummer=089+1234%0D%0A'
expect_log 'Call Success' 20
expect_dialled '089 1234\r\n'
expect_clipboard "$previous"

dial_stop_app
log_text | grep -q -F 'Logging stopped.' || fail "no stop line in the log after SIGTERM"

# 5: the login survives a restart: the next dial needs no login. (The
# clipboard text went with the program that held it: set it again.)
nw_cmd "clip $previous" "ok clip"
dial_start_app
dial_press '112' 'Opening http://127.0.0.1:'"$port"'/morvenk/info/vort/vort_dial_html?zielnummer=112'
expect_log 'Call Success' 20
expect_dialled '112'
! log_has_since_mark 'loginError' || fail "the login did not survive the restart"
expect_clipboard "$previous"
dial_stop_app

echo "dial_e2e: passed"
