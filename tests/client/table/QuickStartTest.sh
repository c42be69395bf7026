#!/bin/sh
# The real gin program on a virtual X screen, started with quick-start
# options: it must take the name from the command line (on X11 the toolkit
# would take "--name" for itself) and store it, then wait as the game server.
# Usage: QuickStartTest.sh GIN_PROGRAM
set -eu
gin=$1
home=$(mktemp -d)
trap 'rm -rf "$home" || true' EXIT
port=$(( 20000 + $$ % 20000 ))
# The time limit is on gin itself, inside the virtual screen, so that gin
# (which closes normally on SIGTERM) has ended before the folder is removed.
XDG_CONFIG_HOME=$home XDG_DATA_HOME=$home/data GIN_GAME_PORT=$port QT_QPA_PLATFORM=xcb \
  sh "$(dirname "$0")/../../XvfbRun.sh" 1024x768x24 timeout -k 5 8 "$gin" --serve --name Zed >/dev/null 2>&1 || true
conf=$home/Velmora/gin.conf
grep -qx 'Player=Zed' "$conf" || { echo "name not stored:"; cat "$conf" 2>/dev/null; exit 1; }
grep -qx 'Mode=0' "$conf" || { echo "mode not stored"; exit 1; }
echo "quick start stored the name and the mode"
