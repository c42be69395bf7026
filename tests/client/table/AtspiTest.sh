#!/bin/sh
# gin against the computer on a virtual X screen with its own session bus and
# accessibility bus: a reader of the AT-SPI bus finds the card table and the
# names of the cards. Skips with one line where the bus cannot be started.
# Usage: AtspiTest.sh GIN_PROGRAM READER_SCRIPT
gin=$1
reader=$2
launcher=/usr/libexec/at-spi-bus-launcher
for need in Xvfb dbus-run-session openbox; do
    command -v $need >/dev/null 2>&1 || { echo "SKIP: $need is missing"; exit 0; }
done
[ -x $launcher ] || { echo "SKIP: at-spi2-core is not installed"; exit 0; }
/usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null || { echo "SKIP: python3-gi is missing"; exit 0; }
# A game port of its own, so that a gin serving elsewhere on this computer
# does not take it.
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM); s.bind(("::", 0)); print(s.getsockname()[1])')
work=$(mktemp -d "${TMPDIR:-/tmp}/gin-atspi.XXXXXX")
trap 'rm -rf "$work"' EXIT
cat > "$work/run.sh" <<INNER
set -u
$launcher --launch-immediately >"$work/launcher.log" 2>&1 &
launcher_pid=\$!
openbox >/dev/null 2>&1 &
wm_pid=\$!
ok=0
for i in \$(seq 50); do
    gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
        --method org.a11y.Bus.GetAddress >/dev/null 2>&1 && { ok=1; break; }
    sleep 0.1
done
if [ \$ok = 0 ]; then
    echo "SKIP: the accessibility bus could not be started"
    kill \$wm_pid \$launcher_pid 2>/dev/null
    exit 0
fi
GIN_GAME_PORT=$port QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb HOME="$work" XDG_CONFIG_HOME="$work/config" \
    XDG_DATA_HOME="$work/data" "$gin" --computer --name Anna >"$work/gin.log" 2>&1 &
gin_pid=\$!
/usr/bin/python3 "$reader" 60
rc=\$?
kill \$gin_pid 2>/dev/null
wait \$gin_pid 2>/dev/null
kill \$wm_pid \$launcher_pid 2>/dev/null
[ \$rc = 0 ] || cat "$work/gin.log" >&2
exit \$rc
INNER
exec sh "$(dirname "$0")/../../XvfbRun.sh" 1280x1024x24 dbus-run-session -- sh "$work/run.sh"
