#!/bin/sh
# gin answers --help and a mistyped option on the terminal without opening
# the window system, so both work where there is no display.
# Usage: CommandLineTest.sh GIN_PROGRAM
set -eu
gin=$1
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$gin" --help 2>&1) || { echo "--help failed: $out"; exit 1; }
echo "$out" | grep -q '^Usage: gin \[options\]' || { echo "no usage line: $out"; exit 1; }
echo "$out" | grep -q -- '--computer' || { echo "options missing: $out"; exit 1; }
status=0
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$gin" --bogus 2>&1 >/dev/null) || status=$?
[ "$status" -eq 2 ] || { echo "a bad option should exit 2, not $status"; exit 1; }
echo "$err" | grep -q "gin: Unknown option 'bogus'" || { echo "unclear error: $err"; exit 1; }
echo "help and errors work without a display"
