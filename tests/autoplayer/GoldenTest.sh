#!/bin/sh
# The golden playthrough: one seeded match of gin-sim, every message with the
# match after it, against the record committed beside this script. Any drift
# of the rules, the strategy, the shuffle or the flow shows as a diff of the
# lines that changed. After a change that is meant to alter play, write the
# record anew:
#   build/dev/bin/gin-sim --matches 1 --seed 11 --log tests/autoplayer/golden/match-seed-11.log
# Usage: GoldenTest.sh GIN_SIM GOLDEN_FILE
set -eu
sim=$1
golden=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$sim" --matches 1 --seed 11 --log "$out" >/dev/null
if ! diff -u "$golden" "$out"; then
  echo "the seeded match no longer plays as recorded in $golden (see the diff above)"
  exit 1
fi
echo "the seeded match plays as recorded ($(wc -l <"$golden") messages)"
