#!/bin/sh
# XvfbRun.sh SCREEN COMMAND...: runs COMMAND on a virtual X screen of its
# own (SCREEN as WIDTHxHEIGHTxDEPTH) and exits with its status. The X server
# chooses a free display number itself (-displayfd), so that screens started
# side by side never race for one number as `xvfb-run -a` can.
set -u
screen=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/gin-xvfb.XXXXXX")
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" >"$dir/log" 2>&1 &
xvfb=$!
number=""
read -r number <"$dir/display" || true
if [ -z "$number" ]; then
    echo "the virtual X screen did not start:" >&2
    cat "$dir/log" >&2
    rm -rf "$dir"
    exit 1
fi
DISPLAY=":$number" "$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
rm -rf "$dir"
exit $status
