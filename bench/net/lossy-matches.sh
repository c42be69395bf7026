#!/usr/bin/env bash
# Whole matches between a gin table and the real autoplayer on hosts of
# their own (network namespaces on a bridge), both at their programs' own
# defaults: the table with its default attempt limit, resend interval and
# no online autocheck, the autoplayer with its own limit and keep-alive.
# After the first move each host drops LOSS percent of what comes from the
# other (nftables), so 10 is 10% loss each way. Prints one line per match
# and a closing "lossy-matches: N of M matches played out, K lost the link".
#
#   bench/net/lossy-matches.sh BINDIR [MATCHES] [LOSS] [SIDE-BY-SIDE] [POINTS]
#
# BINDIR holds netlab_table and autoplayer. Needs root (namespaces); without
# it, it says so and exits 0. Everything it made is removed when it ends.
set -u

bin=${1:?usage: lossy-matches.sh BINDIR [MATCHES] [LOSS] [SIDE-BY-SIDE] [POINTS]}
bin=$(cd "$bin" && pwd)
matches=${2:-20}
loss=${3:-10}
parallel=${4:-10}
points=${5:-100}

[ "$(id -u)" -eq 0 ] || { echo "lossy-matches: skipped: not root"; exit 0; }
for tool in ip nft timeout; do
    command -v "$tool" >/dev/null 2>&1 || { echo "lossy-matches: skipped: no $tool"; exit 0; }
done

run=lm$$
work=$(mktemp -d /tmp/lossy-matches.XXXXXX)
cleanup() {
    local ns all
    jobs -p | xargs -r kill -9 2>/dev/null
    # The matches make their hosts in subshells: every namespace of this run.
    all=$(ip netns list | cut -d' ' -f1 | grep "^$run-")
    for ns in $all; do ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null; done
    for ns in $all; do ip netns del "$ns" 2>/dev/null; done
    if [ -n "${LOSSY_KEEP:-}" ]; then echo "lossy-matches: logs kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

prefix=10.213.77
sw=$run-sw
ip netns add "$sw" || { echo "lossy-matches: skipped: ip netns add failed"; exit 0; }
ip -n "$sw" link set lo up
ip -n "$sw" link add br0 type bridge
ip -n "$sw" link set br0 up

host() {  # host NAME ADDRESS
    local ns=$run-$1
    ip netns add "$ns" || return 1
    ip link add eth0 netns "$ns" type veth peer name "v$1" netns "$sw" || return 1
    ip -n "$sw" link set "v$1" master br0 up
    ip -n "$ns" link set lo up
    ip -n "$ns" addr add "$2/24" dev eth0
    ip -n "$ns" link set eth0 up
}
on() {
    local ns=$run-$1
    shift
    ip netns exec "$ns" "$@"
}
drop_from() {  # drop_from HOST FROM PERCENT
    on "$1" nft -f - <<EOF
table inet lossy {
    chain input {
        type filter hook input priority 0;
        ip saddr $2 numgen random mod 100 < $3 drop
    }
}
EOF
}
wait_line() {  # wait_line FILE PATTERN SECONDS
    local end=$(($(date +%s) + $3))
    while [ "$(date +%s)" -lt "$end" ]; do
        grep -q -E "$2" "$1" 2>/dev/null && return 0
        sleep 0.2
    done
    return 1
}

export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/xdg
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# one_match I: a table on aI against the autoplayer on bI; prints the result.
one_match() {
    local i=$1 a=$prefix.$((10 + $1)) b=$prefix.$((100 + $1)) log=$work/table-$1.log
    host "a$i" "$a" && host "b$i" "$b" || { echo "match $i: set-up failed"; return; }
    local start=$(date +%s)
    on "a$i" "$bin/netlab_table" --serve --name Anna --play-to "$points" --seed "$i" --limit 5400 \
        >"$log" 2>"$log.err" &
    local tpid=$!
    sleep 0.5
    on "b$i" "$bin/autoplayer" "/$a/GameServer" >"$work/bot-$i.log" 2>&1 &
    local bpid=$!
    # The join is not repeated: the loss starts with the first move.
    if wait_line "$log" ' move 1$' 60; then
        drop_from "a$i" "$b" "$loss" && drop_from "b$i" "$a" "$loss"
    fi
    wait $tpid
    local status=$?
    sleep 1
    kill "$bpid" 2>/dev/null
    wait "$bpid" 2>/dev/null
    local hands=$(grep -c ' hand ' "$log") took=$(($(date +%s) - start))
    if grep -q ' match ' "$log" && [ $status -eq 0 ]; then
        echo "match $i: played out, $hands hands in $took s"
    elif grep -q 'Connection has lost' "$log"; then
        echo "match $i: LOST THE LINK after $hands hands, $took s"
    elif grep -q 'quitted' "$log"; then
        echo "match $i: THE AUTOPLAYER QUIT after $hands hands, $took s"
    else
        echo "match $i: ended with status $status after $hands hands, $took s"
    fi
}

for ((i = 1; i <= matches; i++)); do
    one_match "$i" >"$work/result-$i" &
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 1; done
done
wait
cat "$work"/result-* | sort -t' ' -k2 -n
played=$(cat "$work"/result-* | grep -c 'played out')
lost=$(cat "$work"/result-* | grep -c 'LOST THE LINK')
echo "lossy-matches: $played of $matches matches played out, $lost lost the link ($loss% loss each way, to $points points)"
