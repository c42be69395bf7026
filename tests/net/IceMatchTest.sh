#!/usr/bin/env bash
# A whole short match between two gin tables (netlab_table: the gin window
# with a simple policy) that meet through the test double of the signalling
# lobby with an invite code, and play over the path their ICE agents found
# on loopback. Then a wrong code, which must end with its own message.
#
#   IceMatchTest.sh BINDIR
set -u
bin=$1
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen GIN_ICE_ADDRESSES=127.0.0.1,::1 XDG_RUNTIME_DIR=$work

"$bin/fake_signal_lobby" >"$work/lobby.out" 2>&1 &
pids+=($!)
wait_line() {  # wait_line FILE PATTERN SECONDS
    for _ in $(seq $(($3 * 20))); do
        grep -q -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}
wait_line "$work/lobby.out" '^http://' 10 || { echo "FAILED: the lobby did not start"; exit 1; }
lobby=$(head -n 1 "$work/lobby.out")

"$bin/netlab_table" --host-online "$lobby" --name Anna --play-to 1 --hands 0 --limit 90 >"$work/a.log" 2>&1 &
host=$!
pids+=($host)
wait_line "$work/a.log" ' invite ' 20 || { echo "FAILED: no invite code"; cat "$work/a.log"; exit 1; }
code=$(awk '$2 == "invite" { print $3; exit }' "$work/a.log")
# Typed as a person would: lower case, without the dash.
typed=$(echo "$code" | tr -d '-' | tr 'A-Z' 'a-z')
"$bin/netlab_table" --invite "$typed" "$lobby" --name Boris --play-to 1 --hands 0 --limit 90 >"$work/b.log" 2>&1
bstatus=$?
wait "$host"
astatus=$?
failed=0
for side in a b; do
    grep -q ' route host$' "$work/$side.log" || { echo "FAILED: $side did not go over the ICE path"; failed=1; }
    grep -q ' match ' "$work/$side.log" || { echo "FAILED: $side did not finish the match"; failed=1; }
done
[ $astatus -eq 0 ] && [ $bstatus -eq 0 ] || { echo "FAILED: exit status $astatus/$bstatus"; failed=1; }
# The client knows the server only by the lobby's fallback port: every
# frame went over the agents' path.
grep -q ' connected client 127.0.0.1:9$' "$work/b.log" || { echo "FAILED: the client's peer"; failed=1; }

"$bin/netlab_table" --invite ZZZ-999 "$lobby" --name Carl --limit 20 >"$work/c.log" 2>&1
grep -q 'message Network error. No game is waiting with the invite code "ZZZ-999"' "$work/c.log" ||
    { echo "FAILED: a wrong code's message"; cat "$work/c.log"; failed=1; }
if [ $failed -ne 0 ]; then
    tail -n 5 "$work"/a.log "$work"/b.log
    exit 1
fi
echo "ice match: ok: $(grep -c ' move ' "$work/a.log") moves by Anna, code $code, route host"
