#!/usr/bin/env bash
# Whole short matches between two gin tables (netlab_table: the gin window
# with a simple policy) that meet with ICE on loopback and play over the path
# their agents found: through the test double of the signalling lobby with an
# invite code, then through the real lobby with a code, and through the real
# lobby on the IPv6 loopback address without one. Then a wrong code, which
# must end with its own message.
#
#   IceMatchTest.sh BINDIR
set -u
bin=$1
. "$(dirname "$0")/IceScriptSupport.sh"
export QT_QPA_PLATFORM=offscreen GIN_ICE_ADDRESSES=127.0.0.1,::1 XDG_RUNTIME_DIR=$work

"$bin/fake_signal_lobby" >"$work/lobby.out" 2>&1 &
pids+=($!)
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
first="$(grep -c ' move ' "$work/a.log") moves by Anna, code $code"

# real_case NAME LISTEN HOST-ARGS... -- FRIEND-ARGS...: both through the real
# lobby; LOBBY in the arguments stands for its address, CODE for the code.
real_case() {
    local name=$1 listen=$2
    shift 2
    start_lobby "$name" "$listen" || return 1
    local lpid=$lobby_pid url=$lobby_url
    local host=() friend=()
    while [ "$1" != -- ]; do host+=("${1/LOBBY/$url}"); shift; done
    shift
    for a in "$@"; do friend+=("${a/LOBBY/$url}"); done
    "$bin/netlab_table" "${host[@]}" --name Anna --play-to 1 --limit 60 >"$work/$name-a.log" 2>&1 &
    local apid=$!
    if [ "${host[0]}" = --host-online ]; then
        wait_line "$work/$name-a.log" ' invite ' 20 || { echo "FAILED: $name: no invite code"; return 1; }
        local got
        got=$(awk '$2 == "invite" { print $3; exit }' "$work/$name-a.log")
        friend=("${friend[@]/CODE/$got}")
    else
        # The first to ask waits as the server.
        wait_line "$work/lobby-$name.log" 'waits as server' 20 || { echo "FAILED: $name: no waiting server"; return 1; }
    fi
    "$bin/netlab_table" "${friend[@]}" --name Boris --play-to 1 --limit 60 >"$work/$name-b.log" 2>&1
    wait "$apid"
    kill "$lpid" 2>/dev/null
    for side in a b; do
        grep -q ' route host$' "$work/$name-$side.log" ||
            { echo "FAILED: $name: $side did not go over the ICE path"; tail -n 5 "$work/$name-$side.log"; return 1; }
    done
    grep -q ' match ' "$work/$name-a.log" || { echo "FAILED: $name: no whole match"; return 1; }
}
GIN_ICE_ADDRESSES=127.0.0.1 real_case invite 127.0.0.1 --host-online LOBBY -- --invite CODE LOBBY || exit 1
GIN_ICE_ADDRESSES=::1 real_case six ::1 --lookup LOBBY -- --lookup LOBBY || exit 1
grep -q ' connected client ::1:' "$work/six-b.log" || { echo "FAILED: six: the server's address is not IPv6"; exit 1; }
echo "ice match: ok: $first (test double); an invite code, and IPv6 without one, through the real lobby"
