#!/usr/bin/env bash
# The test bed of real hosts. Every host is a network namespace of its own
# with its own addresses in 10.213.13.0/24; all of them hang on one bridge
# that lives in a further namespace of this run, so nothing outside the
# run's own namespaces is touched or reached. Loss and partitions come from
# nftables in the hosts, delay and jitter from a vde wirefilter on a host's
# link. The scenarios run side by side on hosts of their own:
#
#   match      a whole match: a gin table on a1 against the real autoplayer
#              on b1, 10% loss each way, 100 ms +- 50 ms each way
#   lobby      two gin tables on a2 and b2 meet through tools/lobby on c2, by
#              the dispatcher and by the matchmaker, by host name and by
#              address; a2 and c2 have two addresses each
#   cable      the cable between a gin table on a3 and the autoplayer on b3 is
#              pulled mid-hand: both report the lost link after attempt limit
#              times resend interval, and both exit cleanly
#              (once more with the table's default 5 x 10 s on a5 and b5);
#              the table does not wait for a lost opponent, so the
#              autoplayer, which could come back, ends as it always did
#   partition  two gin tables on a4 and b4 are cut apart for 15 s, less than
#              their attempts last: the match goes on, nothing lost or doubled
#   defaults   a gin table on a6 against the autoplayer on b6, both at the
#              programs' own defaults, 10% loss each way: the match is
#              played out
#   comeback   the cable between two gin tables on a7 and b7 is pulled for
#              20 s mid-hand, longer than their attempts last: both wait for
#              the other, the client comes back, the match goes on and both
#              score the same hands; the same against the autoplayer on b8
#              (table on a8)
#   newaddress the client's host b9 gets a new address mid-hand and loses
#              the old one: the client comes back from the new address to
#              the table on a9, the match goes on, the same hands on both
#
#   grid       home networks behind NAT routers meet through the lobby, every
#              NAT type of the server against every one of the client
#              (tests/netlab/grid.sh)
#
#   tests/netlab/netlab.sh BINDIR        (BINDIR holds netlab_table, autoplayer, lobby)
#   tests/netlab/netlab.sh BINDIR bench [RUNS]
#                                        the grid's times over RUNS runs (default 5)
#                                        on delayed paths; a benchmark, no test
#
# Prints one line per scenario with its figures and a closing
# "netlab: N passed, N failed"; exits 1 when any failed. Without root or
# without the tools it prints one line saying why it was skipped and exits 0.
# Everything it made is removed on the way out, also on failure or interrupt.
set -u

bin=${1:?usage: netlab.sh BINDIR}
bin=$(cd "$bin" && pwd)

skip() {
    echo "netlab: skipped: $*"
    exit 0
}
[ "$(id -u)" -eq 0 ] || skip "not root, so no network namespaces can be made"
for tool in ip nft vde_switch wirefilter timeout setsid turnserver; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/setup installs it)"
done
for program in netlab_table netlab_flaky autoplayer lobby; do
    [ -x "$bin/$program" ] || skip "$bin/$program is not built"
done

run=gl$$
work=$(mktemp -d /tmp/netlab.XXXXXX)
namespaces=()

cleanup() {
    local ns
    # The scenarios first, so that none starts anything more.
    jobs -p | xargs -r kill -9 2>/dev/null
    for ns in "${namespaces[@]}"; do
        ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null
    done
    for ns in "${namespaces[@]}"; do
        ip netns del "$ns" 2>/dev/null
        rm -rf "/etc/netns/$ns"
    done
    if [ -n "${NETLAB_KEEP:-}" ]; then echo "netlab: logs kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

prefix=10.213.13
sw=${run}-sw
ip netns add "$sw" || skip "ip netns add failed: namespaces cannot be made here"
namespaces+=("$sw")
ip -n "$sw" link set lo up
ip -n "$sw" link add br0 type bridge
ip -n "$sw" link set br0 up

# host NAME ADDRESS [SECOND-ADDRESS]: a namespace with eth0 on the bridge.
host() {
    local name=$1 ns=${run}-$1
    ip netns add "$ns" || return 1
    namespaces+=("$ns")
    ip link add eth0 netns "$ns" type veth peer name "v$name" netns "$sw" || return 1
    ip -n "$sw" link set "v$name" master br0 up
    ip -n "$ns" link set lo up
    ip -n "$ns" addr add "$2/24" dev eth0
    [ -n "${3:-}" ] && ip -n "$ns" addr add "$3/24" dev eth0
    ip -n "$ns" link set eth0 up
    mkdir -p "/etc/netns/$ns"
}

# delay NAME MS JITTER [BRIDGE]: the host's link (on BRIDGE, by default br0)
# goes through a wirefilter that delays both directions by MS +- JITTER
# milliseconds.
delay() {
    local name=$1 dir=$work/vde-$1 bridge=${4:-br0}
    mkdir -p "$dir"
    ip -n "$sw" link set "v$name" nomaster
    ip -n "$sw" link add "d$name" type bridge
    ip -n "$sw" tuntap add "ta$name" mode tap
    ip -n "$sw" tuntap add "tb$name" mode tap
    ip -n "$sw" link set "v$name" master "d$name"
    ip -n "$sw" link set "ta$name" master "d$name"
    ip -n "$sw" link set "tb$name" master "$bridge"
    for dev in "d$name" "ta$name" "tb$name"; do ip -n "$sw" link set "$dev" up; done
    ip netns exec "$sw" vde_switch --daemon --hub --tap "ta$name" --sock "$dir/sw" \
        </dev/null >"$work/vde-$name.log" 2>&1 || return 1
    ip netns exec "$sw" setsid -f sh -c "sleep infinity | wirefilter -v $dir/sw:tap://tb$name -d $2+$3" \
        </dev/null >"$work/wirefilter-$name.log" 2>&1
}

# on NAME COMMAND...: runs a command on a host.
on() {
    local ns=${run}-$1
    shift
    ip netns exec "$ns" "$@"
}

# loss NAME FROM PERCENT: the host drops that share of what comes from FROM.
loss() {
    on "$1" nft -f - <<EOF
table inet netlab_loss {
    chain input {
        type filter hook input priority 0;
        ip saddr $2 numgen random mod 100 < $3 drop
    }
}
EOF
}
# sever NAME PEER / heal NAME: the host drops everything from PEER, or no more.
sever() {
    on "$1" nft -f - <<EOF
table inet netlab_cut {
    chain input {
        type filter hook input priority 0;
        ip saddr $2 drop
    }
}
EOF
}
heal() { on "$1" nft delete table inet netlab_cut; }

now_ms() { date +%s%3N; }

# wait_line FILE PATTERN SECONDS: until a line of FILE matches.
wait_line() {
    local end=$(($(date +%s) + $3))
    while [ "$(date +%s)" -lt "$end" ]; do
        grep -q -E "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
# wait_tcp HOST ADDRESS PORT SECONDS: until a TCP connection from HOST to
# ADDRESS:PORT is taken.
wait_tcp() {
    local end=$(($(date +%s) + $4))
    while [ "$(date +%s)" -lt "$end" ]; do
        on "$1" bash -c "exec 3<>/dev/tcp/$2/$3" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
# The time stamp of the first line of FILE that matches PATTERN.
stamp() { grep -m1 -E "$2" "$1" | cut -d' ' -f1; }
field() { grep -m1 -E "$2" "$1" | cut -d' ' -f"$3"; }

# wait_exit PID SECONDS: the process's exit status, or 124 when it is still
# running then (it is killed).
wait_exit() {
    local end=$(($(date +%s) + $2))
    while kill -0 "$1" 2>/dev/null; do
        if [ "$(date +%s)" -ge "$end" ]; then
            kill -9 "$1" 2>/dev/null
            wait "$1" 2>/dev/null
            return 124
        fi
        sleep 0.1
    done
    wait "$1"
}

# The whole match's target. At this loss and delay a hand takes some 11 s,
# and a match to the game's smallest target (100) 6 to 14 hands, which
# would not stay within the test bed's time; NETLAB_MATCH_POINTS=100 plays
# one.
match_points=${NETLAB_MATCH_POINTS:-40}

export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/xdg
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

table() {  # table HOST LOG ARGS...: a gin table in the background
    local h=$1 log=$2
    shift 2
    on "$h" "$bin/netlab_table" "$@" >"$log" 2>"$log.err" &
}

# ---- the hosts --------------------------------------------------------------

declare -A address=([a1]=$prefix.11 [b1]=$prefix.12 [a2]=$prefix.21 [b2]=$prefix.22 [c2]=$prefix.23
    [a3]=$prefix.31 [b3]=$prefix.32 [a4]=$prefix.41 [b4]=$prefix.42 [a5]=$prefix.51 [b5]=$prefix.52
    [a6]=$prefix.61 [b6]=$prefix.62 [a7]=$prefix.71 [b7]=$prefix.72 [a8]=$prefix.81 [b8]=$prefix.82
    [a9]=$prefix.91 [b9]=$prefix.92)

set_up() {
    local h ns
    for h in "${!address[@]}"; do
        case $h in
            a2) host $h "${address[$h]}" $prefix.121 ;;
            c2) host $h "${address[$h]}" $prefix.123 ;;
            *) host $h "${address[$h]}" ;;
        esac || return 1
    done
    delay a1 100 50 || return 1
    # Host names inside the namespaces: each host by its name, and a2's and
    # c2's second addresses as "table-a2" and "lobby".
    for ns in "${namespaces[@]}"; do
        [ "$ns" = "$sw" ] && continue
        {
            echo "127.0.0.1 localhost"
            for h in "${!address[@]}"; do echo "${address[$h]} host-$h"; done
            echo "$prefix.121 table-a2"
            echo "$prefix.123 lobby"
        } >"/etc/netns/$ns/hosts"
    done
}

# ---- scenarios ----------------------------------------------------------------

scenario_match() {
    local log=$work/match-a1.log
    # How long the match lasts depends on its deals (new ones each run): 2 to
    # 5 hands have taken 12 to 71 s here; the limit leaves room for a long one.
    table a1 "$log" --serve --name Anna --play-to "$match_points" --interval 500 --attempts 30 --limit 300
    local tpid=$!
    wait_line "$log" ' serving ' 30 || { echo "FAILED: match: the table did not serve"; return 1; }
    on b1 env GIN_ATTEMPT_LIMIT=30 GIN_RESEND_INTERVAL=500 "$bin/autoplayer" /host-a1/GameServer \
        >"$work/match-b1.log" 2>&1 &
    local bpid=$!
    # The join handshake is not repeated, so the loss starts once the link
    # stands on both ends: the table's first move comes after the deal, which
    # waits for the autoplayer's name, sent once its join was accepted.
    wait_line "$log" ' connected ' 20 || { echo "FAILED: match: the autoplayer did not connect"; return 1; }
    wait_line "$log" ' move 1$' 30 || { echo "FAILED: match: no deal after the autoplayer joined"; return 1; }
    loss a1 $prefix.12 10 && loss b1 $prefix.11 10
    wait_exit $tpid 300
    local tstatus=$?
    # The table ends as soon as its quit frame is sent; at 10% loss that frame
    # is lost now and then, and the autoplayer then finds the link gone by its
    # attempts (30 x 500 ms after its next keep-alive, at most 10 s away).
    wait_exit $bpid 45
    local bstatus=$?
    [ $tstatus -eq 0 ] && grep -q ' match ' "$log" ||
        { echo "FAILED: match: the table ended with status $tstatus before the match was over"; return 1; }
    [ $bstatus -eq 0 ] || { echo "FAILED: match: the autoplayer ended with status $bstatus"; return 1; }
    local hands=$(grep -c ' hand ' "$log")
    local ms=$(($(stamp "$log" ' match ') - $(stamp "$log" ' connected ')))
    local rtt=$(on a1 ping -c 5 -i 0.2 -q $prefix.12 2>/dev/null | sed -n 's/.*= [0-9.]*\/\([0-9.]*\)\/.*/\1/p')
    echo "match: ok: a whole match to $match_points points, $hands hands, in $((ms / 1000)).$((ms % 1000 / 100)) s" \
        "at 10% loss and 100+-50 ms each way (resend 500 ms; ping round trip ${rtt:-?} ms)"
}

# lobby_case NAME ADDRESS-A ADDRESS-B: a2 and b2 look up, play one hand.
lobby_case() {
    local name=$1 la=$work/lobby-$1-a2.log lb=$work/lobby-$1-b2.log
    local mode=--lookup
    [ "$name" = direct ] && mode=--join
    if [ "$name" = direct ]; then
        table a2 "$la" --serve --name Anna --play-to 1 --hands 1 --limit 40
    else
        table a2 "$la" --lookup "$2" --name Anna --play-to 1 --hands 1 --limit 40
    fi
    local apid=$!
    wait_line "$la" ' serving ' 30 || { echo "FAILED: lobby: $name: the first table did not become the server"; return 1; }
    table b2 "$lb" $mode "$3" --name Bert --play-to 1 --hands 1 --limit 40
    local bpid=$!
    wait_exit $apid 45
    local as=$?
    wait_exit $bpid 10
    local bs=$?
    local ra=$(field "$la" ' connected ' 3) rb=$(field "$lb" ' connected ' 3)
    if [ $as -ne 0 ] || [ $bs -ne 0 ] || ! grep -q ' hand 1 ' "$la" || ! grep -q ' hand 1 ' "$lb" ||
        [ "$ra" != server ] || [ "$rb" != client ]; then
        echo "FAILED: lobby: $name: status $as/$bs, roles ${ra:-none}/${rb:-none}"
        return 1
    fi
    lobby_figures+=" $name($(field "$lb" ' connected ' 4))"
}

scenario_lobby() {
    on c2 "$bin/lobby" --listen 0.0.0.0 --http-port 8080 --udp-port 8100 >"$work/lobby-c2.log" 2>&1 &
    local lpid=$!
    wait_tcp c2 127.0.0.1 8080 20 || { echo "FAILED: lobby: the lobby did not listen"; return 1; }
    lobby_figures=""
    local failed=0
    lobby_case dispatcher-by-name http://lobby:8080 http://lobby:8080 || failed=1
    lobby_case dispatcher-by-address http://$prefix.23:8080 http://$prefix.123:8080 || failed=1
    lobby_case matchmaker-by-name lobby lobby || failed=1
    lobby_case matchmaker-by-address $prefix.123 $prefix.23 || failed=1
    lobby_case direct "" table-a2 || failed=1
    kill $lpid 2>/dev/null
    wait $lpid 2>/dev/null
    [ $failed -eq 0 ] || return 1
    echo "lobby: ok: met and played a hand; the client's peer:$lobby_figures"
}

# cable_case A B ATTEMPTS INTERVAL: a table on A (attempt limit and resend
# interval as given, keep-alive every 15 s) against the autoplayer on B (its
# own 5 x 10 s, keep-alive every 10 s); the cable is pulled mid-hand.
cable_case() {
    local a=$1 b=$2 attempts=$3 interval=$4 log=$work/cable-$1.log
    table "$a" "$log" --serve --name Anna --attempts "$attempts" --interval "$interval" --autocheck 15000 \
        --grace 0 --limit 120
    local tpid=$!
    wait_line "$log" ' serving ' 30 || { echo "FAILED: cable: the table did not serve"; return 1; }
    on "$b" "$bin/autoplayer" "/host-$a/GameServer" >"$work/cable-$b.log" 2>&1 &
    local bpid=$!
    wait_line "$log" ' move 4$' 30 || { echo "FAILED: cable: the hand did not start on $a"; return 1; }
    local pulled=$(now_ms)
    sever "$a" "${address[$b]}" && sever "$b" "${address[$a]}"
    wait_exit $bpid 75
    local bstatus=$?
    local bot_ms=$(($(now_ms) - pulled))
    wait_exit $tpid 80
    local tstatus=$?
    local lost=$(stamp "$log" ' message ')
    [ -n "$lost" ] || { echo "FAILED: cable: the table on $a reported no lost link (status $tstatus)"; return 1; }
    local gin_ms=$((lost - pulled)) limit=$((attempts * interval))
    echo "cable: the table reported the lost link after $gin_ms ms ($attempts x $interval ms, keep-alive 15000 ms)," \
        "the autoplayer ended after $bot_ms ms (5 x 10000 ms, keep-alive 10000 ms); exit status $tstatus and $bstatus"
    # Each side finds the loss attempt limit times resend interval after the
    # first transmission of a frame that got no answer: one in flight at the
    # pull, or the next keep-alive.
    local ok=1
    [ $tstatus -eq 0 ] && [ $bstatus -eq 0 ] || ok=0
    [ $gin_ms -ge $((limit - 500)) ] && [ $gin_ms -le $((limit + 15000 + 2500)) ] || ok=0
    [ $bot_ms -ge 49500 ] && [ $bot_ms -le 62000 ] || ok=0
    [ $ok -eq 1 ] || { echo "FAILED: cable: times or exit status out of bounds"; return 1; }
}

scenario_cable() {
    cable_case a3 b3 2 5000 || return 1
    echo "cable: ok"
}

# The same with the table's own defaults (5 x 10 s), which take longer.
scenario_cable_defaults() {
    cable_case a5 b5 5 10000 || return 1
    echo "cable_defaults: ok"
}

# defaults_case A B: a table on A against the autoplayer on B, both at their
# own defaults (no keep-alive from the table, the link's own attempt limits
# and resend intervals), 10% loss each way from the deal on: the match is
# played out and both end cleanly, none of the sides gives up.
defaults_case() {
    local a=$1 b=$2 log=$work/defaults-$1.log
    table "$a" "$log" --serve --name Anna --play-to "$defaults_points" --limit 400
    local tpid=$!
    wait_line "$log" ' serving ' 30 || { echo "FAILED: defaults: the table did not serve"; return 1; }
    on "$b" "$bin/autoplayer" "/host-$a/GameServer" >"$work/defaults-$b.log" 2>&1 &
    local bpid=$!
    wait_line "$log" ' connected ' 20 || { echo "FAILED: defaults: the autoplayer did not connect to $a"; return 1; }
    wait_line "$log" ' move 1$' 30 || { echo "FAILED: defaults: no deal on $a"; return 1; }
    loss "$a" "${address[$b]}" 10 && loss "$b" "${address[$a]}" 10
    wait_exit $tpid 400
    local tstatus=$?
    wait_exit $bpid 90
    local bstatus=$?
    local hands=$(grep -c ' hand ' "$log")
    if [ $tstatus -ne 0 ] || ! grep -q ' match ' "$log" || [ $bstatus -ne 0 ] || grep -q ' message ' "$log"; then
        local why
        why=$(grep -m1 -E ' message | timeout$' "$log" | cut -d' ' -f2-)
        echo "FAILED: defaults: $a/$b: table status $tstatus after $hands hands (${why:-no message})," \
            "autoplayer status $bstatus"
        return 1
    fi
    local ms=$(($(stamp "$log" ' match ') - $(stamp "$log" ' move 1$')))
    defaults_figures+=" $hands hands in $((ms / 1000)) s;"
}

# The programs' real defaults at 10% loss each way. A hand takes one and a
# half to four minutes at this loss with 10 s between repetitions, so the
# match is to the smallest score.
defaults_points=${NETLAB_DEFAULTS_POINTS:-1}
scenario_defaults() {
    defaults_figures=""
    defaults_case a6 b6 || return 1
    echo "defaults: ok: the table at its defaults (no keep-alive, 5 x 10 s) against the autoplayer at its own," \
        "10% loss each way: the match to $defaults_points played out,$defaults_figures both ended cleanly"
}

scenario_partition() {
    local la=$work/partition-a4.log lb=$work/partition-b4.log
    table a4 "$la" --serve --name Anna --play-to 100 --limit 150
    local apid=$!
    wait_line "$la" ' serving ' 30 || { echo "FAILED: partition: the table did not serve"; return 1; }
    table b4 "$lb" --join host-a4 --name Bert --limit 150
    local bpid=$!
    wait_line "$la" ' move 3$' 30 || { echo "FAILED: partition: the hand did not start"; return 1; }
    sever a4 $prefix.42 && sever b4 $prefix.41
    sleep 15
    heal a4 && heal b4
    local healed=$(now_ms)
    wait_exit $apid 150
    local as=$?
    wait_exit $bpid 20
    local bs=$?
    # Both copies scored the same hands and saw the same end, and every frame
    # sent arrived once (but the quit of a side that closed first may be
    # left over).
    local ha hb
    ha=$(grep ' hand ' "$la" | awk '{print $3, $4, $5}')
    hb=$(grep ' hand ' "$lb" | awk '{print $3, $5, $4}')
    local sa=$(field "$la" ' sent ' 3) ra=$(field "$la" ' sent ' 5)
    local sb=$(field "$lb" ' sent ' 3) rb=$(field "$lb" ' sent ' 5)
    local n=$(grep -c ' hand ' "$la")
    # Play went on after the cut on both sides.
    local after_a=$(awk -v t="$healed" '$1 > t && ($2 == "move" || $2 == "hand")' "$la" | wc -l)
    local after_b=$(awk -v t="$healed" '$1 > t && ($2 == "move" || $2 == "hand")' "$lb" | wc -l)
    local ma=$(field "$la" ' match ' 3)-$(field "$la" ' match ' 4) mb=$(field "$lb" ' match ' 4)-$(field "$lb" ' match ' 3)
    if [ $as -ne 0 ] || [ $bs -ne 0 ] || [ "$n" -lt 1 ] || [ "$ha" != "$hb" ] || [ "$ma" != "$mb" ] || [ "$ma" = - ] ||
        [ "$after_a" -eq 0 ] || [ "$after_b" -eq 0 ] ||
        [ "$rb" -gt "$sa" ] || [ $((sa - rb)) -gt 1 ] || [ "$ra" -gt "$sb" ] || [ $((sb - ra)) -gt 1 ]; then
        echo "FAILED: partition: status $as/$bs, $n hands, end $ma/$mb, events after the cut $after_a/$after_b," \
            "frames sent/received $sa/$rb and $sb/$ra"
        return 1
    fi
    echo "partition: ok: a 15 s cut healed; the match went on ($after_a and $after_b moves after it)," \
        "$n hands scored alike on both sides," \
        "frames sent->received $sa->$rb and $sb->$ra"
}

# same_hands NAME LOG-SERVER LOG-CLIENT: both scored the same hands and
# saw the same end of the match (the client's log has the scores the other
# way round); prints what differs.
same_hands() {
    local ha hb ma mb
    ha=$(grep ' hand ' "$2" | awk '{print $3, $4, $5}')
    hb=$(grep ' hand ' "$3" | awk '{print $3, $5, $4}')
    ma=$(field "$2" ' match ' 3)-$(field "$2" ' match ' 4)
    mb=$(field "$3" ' match ' 4)-$(field "$3" ' match ' 3)
    if [ -z "$ha" ] || [ "$ha" != "$hb" ] || [ "$ma" != "$mb" ] || [ "$ma" = - ]; then
        echo "FAILED: $1: the sides disagree: hands [$(echo $ha)] and [$(echo $hb)], end $ma and $mb"
        return 1
    fi
}

# The link's own limits are short here (2 x 3 s, a keep-alive every 3 s),
# so that a lost link is found well within the 20 s the cable is out; at
# the programs' defaults a 20 s cut is only a pause (the partition case).
comeback_limits=(--attempts 2 --interval 3000 --autocheck 3000)

# comeback_tables: two tables, the cable out for 20 s from the third move.
comeback_tables() {
    local la=$work/comeback-a7.log lb=$work/comeback-b7.log
    table a7 "$la" --serve --name Anna --play-to 60 "${comeback_limits[@]}" --limit 150
    local apid=$!
    wait_line "$la" ' start$' 10 || { echo "FAILED: comeback: the table on a7 did not start"; return 1; }
    table b7 "$lb" --join host-a7 --name Bert "${comeback_limits[@]}" --limit 150
    local bpid=$!
    wait_line "$la" ' move 3$' 30 || { echo "FAILED: comeback: the hand did not start"; return 1; }
    local pulled=$(now_ms)
    sever a7 "${address[b7]}" && sever b7 "${address[a7]}"
    wait_line "$la" ' suspended$' 20 && wait_line "$lb" ' suspended$' 20 ||
        { echo "FAILED: comeback: the tables did not both wait for the other within the cut"; return 1; }
    # The cable stays out for 20 s in all.
    local left=$((pulled + 20000 - $(now_ms)))
    [ $left -gt 0 ] && sleep "$((left / 1000)).$(printf %03d $((left % 1000)))"
    heal a7 && heal b7
    local healed=$(now_ms)
    wait_line "$la" ' back ' 30 && wait_line "$lb" ' back ' 30 ||
        { echo "FAILED: comeback: the client did not come back within 30 s of the heal"; return 1; }
    wait_exit $apid 150
    local as=$?
    wait_exit $bpid 20
    local bs=$?
    [ $as -eq 0 ] && [ $bs -eq 0 ] && ! grep -q ' message Connection' "$la" "$lb" ||
        { echo "FAILED: comeback: exit status $as/$bs, $(grep -h -m1 ' message ' "$la" "$lb")"; return 1; }
    same_hands comeback "$la" "$lb" || return 1
    local back=$(stamp "$la" ' back ')
    local next=$(cat "$la" "$lb" | awk -v t="$back" '$1 >= t && $2 == "move" {print $1}' | sort -n | head -1)
    echo " tables: back $((back - healed)) ms after the heal, the next move $((next - back)) ms later," \
        "$(grep -c ' hand ' "$la") hands alike;" >"$work/comeback-tables.figures"
}

# comeback_bot: a table on a8 against the autoplayer on b8 (attempts as
# short, its own keep-alive every 10 s), the cable out for 20 s.
comeback_bot() {
    local la=$work/comeback-a8.log
    table a8 "$la" --serve --name Anna --play-to 60 "${comeback_limits[@]}" --limit 150
    local apid=$!
    wait_line "$la" ' start$' 10 || { echo "FAILED: comeback: the table on a8 did not start"; return 1; }
    on b8 env GIN_ATTEMPT_LIMIT=2 GIN_RESEND_INTERVAL=3000 "$bin/autoplayer" /host-a8/GameServer \
        >"$work/comeback-b8.log" 2>&1 &
    local bpid=$!
    wait_line "$la" ' move 3$' 30 || { echo "FAILED: comeback: no hand against the autoplayer"; return 1; }
    local pulled=$(now_ms)
    sever a8 "${address[b8]}" && sever b8 "${address[a8]}"
    wait_line "$la" ' suspended$' 20 ||
        { echo "FAILED: comeback: the table did not wait for the autoplayer within the cut"; return 1; }
    local left=$((pulled + 20000 - $(now_ms)))
    [ $left -gt 0 ] && sleep "$((left / 1000)).$(printf %03d $((left % 1000)))"
    heal a8 && heal b8
    local healed=$(now_ms)
    wait_line "$la" ' back ' 30 || { echo "FAILED: comeback: the autoplayer did not come back"; return 1; }
    wait_exit $apid 150
    local as=$?
    wait_exit $bpid 45
    local bs=$?
    [ $as -eq 0 ] && [ $bs -eq 0 ] && grep -q ' match ' "$la" && ! grep -q ' message Connection' "$la" ||
        { echo "FAILED: comeback: against the autoplayer: exit status $as/$bs, $(grep -m1 ' message ' "$la")"; return 1; }
    local back=$(stamp "$la" ' back ')
    echo " autoplayer: back $((back - healed)) ms after the heal, the match played out" \
        >"$work/comeback-bot.figures"
}

scenario_comeback() {
    local failed=0
    comeback_tables &
    local tpid=$!
    comeback_bot || failed=1
    wait $tpid || failed=1
    [ $failed -eq 0 ] || return 1
    echo "comeback: ok: a 20 s cut mid-hand, both sides waited, the client came back;" \
        "$(cat "$work/comeback-tables.figures" "$work/comeback-bot.figures" | tr -d '\n')"
}

scenario_newaddress() {
    local la=$work/newaddress-a9.log lb=$work/newaddress-b9.log
    local old=${address[b9]} new=$prefix.192
    table a9 "$la" --serve --name Anna --play-to 60 "${comeback_limits[@]}" --limit 150
    local apid=$!
    wait_line "$la" ' start$' 10 || { echo "FAILED: newaddress: the table on a9 did not start"; return 1; }
    table b9 "$lb" --join host-a9 --name Bert "${comeback_limits[@]}" --limit 150
    local bpid=$!
    wait_line "$la" ' move 3$' 30 || { echo "FAILED: newaddress: the hand did not start"; return 1; }
    local changed=$(now_ms)
    # The new address stays when the old one, the first of the subnet, goes
    # (as systemd-networkd and NetworkManager keep it).
    on b9 sysctl -q -w net.ipv4.conf.eth0.promote_secondaries=1 &&
        on b9 ip addr add "$new/24" dev eth0 && on b9 ip addr del "$old/24" dev eth0
    # The table hears the client from its new address (it may never have
    # found the link lost: the client comes back as soon as its sends fail).
    wait_line "$la" " peer $new:" 45 || { echo "FAILED: newaddress: the client did not come back from $new"; return 1; }
    local back=$(stamp "$la" " peer $new:") peer=$(field "$la" " peer $new:" 3)
    wait_exit $apid 150
    local as=$?
    wait_exit $bpid 20
    local bs=$?
    [ $as -eq 0 ] && [ $bs -eq 0 ] && ! grep -q ' message Connection' "$la" "$lb" ||
        { echo "FAILED: newaddress: exit status $as/$bs, $(grep -h -m1 ' message ' "$la" "$lb")"; return 1; }
    same_hands newaddress "$la" "$lb" || return 1
    local after=$(awk -v t="$back" '$1 > t && $2 == "move"' "$lb" | wc -l)
    [ "$after" -gt 0 ] || { echo "FAILED: newaddress: the client made no move after it came back"; return 1; }
    echo "newaddress: ok: the client moved from $old to $new mid-hand and was back at $peer" \
        "$((back - changed)) ms later (resumes the table took: $(field "$la" ' resumes ' 4));" \
        "$after moves after it, $(grep -c ' hand ' "$la") hands scored alike on both sides"
}

# shellcheck source=tests/netlab/grid.sh
. "$(dirname "$0")/grid.sh"

# ---- run ------------------------------------------------------------------------

start=$(date +%s)
if [ "${2:-}" = bench ]; then
    set_up_grid && start_coturn || { echo "netlab: bench: the hosts could not be set up"; exit 1; }
    bench_grid "${3:-5}"
    echo "netlab: bench: took $(($(date +%s) - start)) s"
    exit 0
fi
set_up && set_up_grid && start_coturn ||
    { echo "netlab: FAILED: the hosts could not be set up"; echo "netlab: 0 passed, 1 failed"; exit 1; }
# NETLAB_ONLY="grid lobby" runs only those scenarios.
read -r -a names <<<"${NETLAB_ONLY:-match lobby cable cable_defaults partition defaults comeback newaddress grid}"
# The grid starts some forty programs at once; on a machine of few cores it
# waits for the other scenarios, whose deadlines assume the programs get the
# processor when they ask for it.
after=()
if [ "$(nproc)" -lt 4 ]; then
    for s in "${names[@]}"; do [ "$s" = grid ] && after=(grid); done
fi
for s in "${names[@]}"; do
    [ "${after[*]:-}" = "$s" ] && continue
    ( "scenario_$s" >"$work/result-$s" 2>&1 ) &
    eval "pid_$s=\$!"
done
if [ ${#after[@]} -gt 0 ]; then
    for s in "${names[@]}"; do
        [ "$s" = grid ] || eval "wait \$pid_$s; echo \$? >\"\$work/status-$s\""
    done
    ( scenario_grid >"$work/result-grid" 2>&1 ) &
    pid_grid=$!
fi
passed=0
failed=0
for s in "${names[@]}"; do
    if [ -f "$work/status-$s" ]; then
        status=$(cat "$work/status-$s")
        sed "s/^/netlab: /" "$work/result-$s"
        if [ "$status" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
        continue
    fi
    eval "wait \$pid_$s"
    status=$?
    sed "s/^/netlab: /" "$work/result-$s"
    if [ $status -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "netlab: took $(($(date +%s) - start)) s"
if [ $failed -ne 0 ]; then
    NETLAB_KEEP=${NETLAB_KEEP:-1}
    for f in "$work"/*.log; do
        echo "--- $(basename "$f")"
        tail -n 5 "$f"
    done
fi
echo "netlab: $passed passed, $failed failed"
[ $failed -eq 0 ]
