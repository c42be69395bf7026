# The NAT grid of the test bed, sourced by netlab.sh (which defines run, sw,
# work, bin, namespaces and the helpers on, delay, loss, wait_line, stamp,
# field, wait_exit and table).
#
# A public network (203.0.113.0/24 on the bridge br1) holds a lobby host, a
# coturn host and the routers of the home networks. A home is a router
# namespace with its WAN side on the public network and a LAN of its own
# (192.168.N.0/24) behind it; its NAT is one of
#
#   public  no router: the host itself has a public address
#   cone    full cone: every inbound UDP port is forwarded to the home's
#           host (static DNAT), and the outbound mapping keeps the port
#   easy    plain masquerade: endpoint-independent mapping, address and port
#           dependent filtering (only answers to what was sent get in)
#   hard    masquerade random: a new public port for every destination
#
# Unsolicited datagrams to a router are dropped without an ICMP answer, as
# home routers do, so that they leave no conntrack entry behind either.
#
# Every cell of the grid is a gin server in a home of one type and a gin
# client in a home of another, meeting through a lobby of their own (so that
# cells running side by side never pair across), playing a short whole match.
# The route a cell took is read from counters in the client host's output
# chain, which count the game's 350-byte frames by their destination:
#
#   relay  the frames went to the coturn host
#   host   they went straight to the server's own address (both hosts
#          public, or both on one LAN)
#   srflx  they went to the server's public side through at least one NAT
#
# and its time is the lobby's pairing to the client's first dealt cards.

inet=203.0.113
lobby_ip=$inet.2
turn_ip=$inet.3
dead_ip=$inet.4 # a public host where nothing listens
stun_ip=$inet.5 # a STUN server of its own (coturn, STUN only)
next_public=10
next_home=1
types=(public cone easy hard)

# Cells that cannot meet without ICE through the lobby: the lobby flow
# without it hands the client the server's public address and port, which
# only a public or full-cone server can be reached at. Where the lobby or
# the table cannot do ICE these cells are "pending": they run and are shown,
# but do not fail the bed, and the cases that need ICE are not run.
ice_ready=0
if "$bin/lobby" --help 2>/dev/null | grep -q -e '--turn-secret-file' &&
    "$bin/netlab_table" 2>&1 | grep -q -e '--host-online'; then
    ice_ready=1
fi

# Cells that fail with the programs as they are, and why: shown as such in
# the table without failing the bed, until the programs meet there.
declare -A known_failure=()

declare -A own outside router_of home_type
home_links=() # the public side of every home: a router or a public host

# wan NAME ADDRESS: a namespace with eth0 on the public network.
wan() {
    local ns=${run}-$1
    ip netns add "$ns" || return 1
    namespaces+=("$ns")
    ip link add eth0 netns "$ns" type veth peer name "v$1" netns "$sw" || return 1
    ip -n "$sw" link set "v$1" master br1 up
    ip -n "$ns" link set lo up
    ip -n "$ns" addr add "$2/24" dev eth0
    ip -n "$ns" link set eth0 up
    # Everything beyond the public network, the other homes' private
    # addresses among it, goes to the dead host, which forwards nothing and
    # says nothing: such datagrams vanish as they do on the internet, where
    # they would otherwise fail at once with "network unreachable" (coturn
    # ends an allocation whose relayed datagram fails so).
    [ "$2" = "$dead_ip" ] || ip -n "$ns" route add default via "$dead_ip"
}

# home ROUTER TYPE HOST...: a home network of that NAT type with its hosts
# (public: one host on the public network, no router).
home() {
    local r=$1 type=$2
    shift 2
    if [ "$type" = public ]; then
        local a=$inet.$next_public
        next_public=$((next_public + 1))
        wan "$1" "$a" || return 1
        own[$1]=$a outside[$1]=$a home_type[$1]=public
        home_links+=("$1")
        return 0
    fi
    local w=$inet.$next_public n=$next_home rns=${run}-$r i=2 h
    next_public=$((next_public + 1)) next_home=$((next_home + 1))
    wan "$r" "$w" || return 1
    home_links+=("$r")
    ip netns exec "$rns" sysctl -qw net.ipv4.ip_forward=1
    ip -n "$rns" link add lan0 type bridge
    ip -n "$rns" addr add "192.168.$n.1/24" dev lan0
    ip -n "$rns" link set lan0 up
    for h in "$@"; do
        ip netns add "${run}-$h" || return 1
        namespaces+=("${run}-$h")
        ip link add "l$h" netns "$rns" type veth peer name eth0 netns "${run}-$h" || return 1
        ip -n "$rns" link set "l$h" master lan0 up
        ip -n "${run}-$h" link set lo up
        ip -n "${run}-$h" addr add "192.168.$n.$i/24" dev eth0
        ip -n "${run}-$h" link set eth0 up
        ip -n "${run}-$h" route add default via "192.168.$n.1"
        own[$h]=192.168.$n.$i outside[$h]=$w router_of[$h]=$r home_type[$h]=$type
        i=$((i + 1))
    done
    local mapping="masquerade" forward=""
    [ "$type" = hard ] && mapping="masquerade random"
    [ "$type" = cone ] && forward="iifname \"eth0\" udp dport 1024-65535 dnat to ${own[$1]}"
    ip netns exec "$rns" nft -f - <<EOF || return 1
table ip home_nat {
    chain prerouting {
        type nat hook prerouting priority dstnat;
        $forward
    }
    chain postrouting {
        type nat hook postrouting priority srcnat;
        oifname "eth0" $mapping
    }
}
table inet home_filter {
    chain input {
        type filter hook input priority 0;
        iifname "eth0" ct state new drop
    }
    chain forward {
        type filter hook forward priority 0; policy drop;
        ct state established,related accept
        iifname "lan0" oifname "eth0" accept
        # Hosts of one home reach each other, as through a home router's
        # switch (the bridge's frames pass this hook too).
        iifname "lan0" oifname "lan0" accept
        iifname "eth0" ct status dnat accept
    }
}
EOF
}

# route_counters HOST PEER: counts the game's frames HOST sends, by where
# they go: to coturn, to PEER's own address, to PEER's public side. IPv6
# goes only between hosts on one link here (link-local addresses), so it
# counts as the peer's own address.
route_counters() {
    local peer_outside=${outside[$2]} peer_own=${own[$2]}
    on "$1" nft -f - <<EOF
table inet netlab_route {
    counter turn {}
    counter own {}
    counter outside {}
    chain output {
        type filter hook output priority 0;
        udp length >= 358 ip daddr $turn_ip counter name turn
        udp length >= 358 ip daddr $peer_own counter name own
        udp length >= 358 ip daddr $peer_outside ip daddr != $peer_own counter name outside
        meta nfproto ipv6 udp length >= 358 counter name own
    }
}
EOF
}
counted() { on "$1" nft list counter inet netlab_route "$2" 2>/dev/null | sed -n 's/.*packets \([0-9]*\).*/\1/p'; }

# route_of HOST PEER: the route of the frames HOST sent to PEER (see
# above), or "none".
route_of() {
    local t o u
    t=$(counted "$1" turn) o=$(counted "$1" own) u=$(counted "$1" outside)
    t=${t:-0} o=${o:-0} u=${u:-0}
    if [ $((t + o + u)) -eq 0 ]; then
        echo none
    elif [ "$t" -ge "$o" ] && [ "$t" -ge "$u" ]; then
        echo relay
    elif [ "$o" -ge "$u" ] && { [ "${home_type[$1]}" = public ] || [ "${router_of[$1]:-}" = "${router_of[$2]:-}" ]; }; then
        echo host
    else
        echo srflx
    fi
}

# The route a cell of these NAT types must take once the programs do ICE.
expected_route() {
    case "$1:$2" in
        public:public | lan:lan) echo host ;;
        easy:hard | hard:easy | hard:hard) echo relay ;;
        *) echo srflx ;;
    esac
}
# Whether today's lobby flow (the client probes the server's public address
# and port) can meet at all.
meets_without_ice() { [ "$1" = public ] || [ "$1" = cone ]; }

turn_conf=$work/turn/turnserver.conf
# The installed example, whose list of addresses coturn must not relay to
# the bed's coturn uses as well.
turn_conf_example=$(dirname "${BASH_SOURCE[0]}")/../../packaging/gin-turnserver.conf
turn_secret=$work/turn/secret

# coturn on the coturn host, with a shared secret for time-limited
# credentials (use-auth-secret) made fresh for this run and readable only
# here. Its log is $work/turn/turn.log (NETLAB_TURN_VERBOSE=1: every
# request, when looking into a refusal). It relays to the addresses the
# installed example allows, none of the homes' private ones.
start_coturn() {
    mkdir -p "$work/turn" && chmod 700 "$work/turn"
    head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$turn_secret"
    chmod 600 "$turn_secret"
    (
        umask 077
        cat >"$turn_conf" <<EOF
listening-ip=$turn_ip
relay-ip=$turn_ip
listening-port=3478
min-port=49152
max-port=65535
realm=netlab
use-auth-secret
static-auth-secret=$(cat "$turn_secret")
fingerprint
no-tls
no-dtls
no-cli
no-rfc5780
no-software-attribute
no-multicast-peers
$(grep '^denied-peer-ip=' "$turn_conf_example")
userdb=$work/turn/turndb
pidfile=$work/turn/turnserver.pid
log-file=$work/turn/turn.log
simple-log
no-stdout-log
${NETLAB_TURN_VERBOSE:+verbose}
EOF
    )
    (on turn turnserver -c "$turn_conf" </dev/null >"$work/turn/stdout.log" 2>&1 &)
    # A STUN server apart from it, for the case where the TURN server is
    # down but STUN answers.
    cat >"$work/turn/stun.conf" <<EOF
listening-ip=$stun_ip
listening-port=3478
stun-only
no-tls
no-dtls
no-cli
no-software-attribute
pidfile=$work/turn/stun.pid
log-file=$work/turn/stun.log
simple-log
no-stdout-log
EOF
    (on stun turnserver -c "$work/turn/stun.conf" </dev/null >"$work/turn/stun-stdout.log" 2>&1 &)
    wait_line "$work/turn/turn.log" 'listener opened on|Total General servers' 10 || return 1
    local end=$(($(date +%s) + 10))
    until on stun ss -Huan '( sport = :3478 )' | grep -q .; do
        [ "$(date +%s)" -lt "$end" ] || return 1
        sleep 0.1
    done
}

# lobby_up NAME PORT [OPTIONS...]: a lobby on the lobby host, its HTTP pages
# on PORT and its matchmaker on PORT+1000; its log lines get the time. A
# lobby that can tell the clients of STUN and TURN names coturn's host.
declare -A lobby_port
lobby_up() {
    local name=$1 port=$2
    shift 2
    lobby_port[$name]=$port
    if "$bin/lobby" --help 2>/dev/null | grep -q -e '--turn-secret-file'; then
        case " $* " in
            *" --stun "* | *" --turn "*) ;;
            *) set -- --stun "$turn_ip:3478" --turn "$turn_ip:3478" "$@" ;;
        esac
        set -- --turn-secret-file "$turn_secret" "$@"
    fi
    # The lobby's UDP echo probe of a waiting server cannot pass a NAT that
    # filters (nothing opened the mapping towards the lobby), so such servers
    # would never be offered; with ICE the signalling seat stands for it.
    if "$bin/lobby" --help 2>/dev/null | grep -q -e '--no-probe'; then set -- --no-probe "$@"; fi
    on lobby "$bin/lobby" --listen "${lobby_listen:-0.0.0.0}" --http-port "$port" --udp-port $((port + 1000)) "$@" 2>&1 |
        while IFS= read -r line; do echo "$(date +%s%3N) $line"; done >"$work/lobby-$name.log" &
    local end=$(($(date +%s) + 10))
    while [ "$(date +%s)" -lt "$end" ]; do
        on lobby bash -c "exec 3<>/dev/tcp/$lobby_ip/$port" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# wait_more FILE PATTERN N SECONDS: until more than N lines of FILE match.
wait_more() {
    local end=$(($(date +%s) + $4))
    while [ "$(date +%s)" -lt "$end" ]; do
        [ "$(grep -c -E "$2" "$1" 2>/dev/null)" -gt "$3" ] && return 0
        sleep 0.1
    done
    return 1
}

# meet NAME LOBBY SERVER CLIENT [TABLE-OPTIONS...]: the two tables meet
# through the lobby LOBBY (started by lobby_up) and play a match within
# meet_seconds (default 100); writes "ok ROUTE MS", or "failed WHY" to
# $work/cell-NAME. Extra options go to both tables, server_options to the
# server's alone.
meet() {
    local name=$1 lobby=$2 s=$3 c=$4
    shift 4
    local ls=$work/cell-$name-server.log lc=$work/cell-$name-client.log out=$work/cell-$name
    local ll=$work/lobby-$lobby.log url=${lobby_url:-"http://$lobby_ip:${lobby_port[$lobby]}"}
    local limit=${meet_seconds:-100} waiting
    waiting=$(grep -c 'waits as server' "$ll")
    route_counters "$c" "$s"
    # shellcheck disable=SC2086
    table "$s" "$ls" --lookup "$url" --name Anna --play-to 1 --limit "$limit" "$@" ${server_options:-}
    local spid=$!
    if ! wait_more "$ll" 'waits as server' "$waiting" 20; then
        echo "failed: the server did not reach the lobby: $(grep -m1 ' message ' "$ls" | cut -d' ' -f3-)" >"$out"
        return 1
    fi
    # A server that waits long before anyone comes (the wait is the case).
    [ -n "${meet_wait:-}" ] && sleep "$meet_wait"
    table "$c" "$lc" --lookup "$url" --name Bert --play-to 1 --limit "$limit" "$@"
    local cpid=$!
    if [ -n "${meet_until_dealt:-}" ]; then
        # The benchmark needs only the time: both end once the cards are dealt.
        wait_line "$lc" ' dealt$| message ' "$limit"
        kill "$cpid" "$spid" 2>/dev/null
        wait "$cpid" "$spid" 2>/dev/null
        grep -q ' dealt$' "$lc" || { echo "failed: $(grep -m1 ' message ' "$lc" | cut -d' ' -f3-)" >"$out"; return 1; }
        echo "ok $(route_of "$c" "$s") $(($(stamp "$lc" ' dealt$') - $(grep 'paired with' "$ll" | tail -n 1 | cut -d' ' -f1)))" >"$out"
        return 0
    fi
    wait_exit $cpid $((limit + 10))
    local cs=$?
    wait_exit $spid 20
    local ss=$?
    if [ $cs -ne 0 ] || [ $ss -ne 0 ] || ! grep -q ' match ' "$lc" || ! grep -q ' match ' "$ls"; then
        local why
        why=$(grep -m1 ' message ' "$lc" | cut -d' ' -f3-)
        echo "failed: status $ss/$cs${why:+: the client said \"$why\"}" >"$out"
        return 1
    fi
    local paired dealt
    paired=$(grep 'paired with' "$ll" | tail -n 1 | cut -d' ' -f1)
    dealt=$(stamp "$lc" ' dealt$')
    echo "ok $(route_of "$c" "$s") $((dealt - ${paired:-$dealt}))" >"$out"
}

# ---- the hosts ------------------------------------------------------------------

grid_cells=()
set_up_grid() {
    ip -n "$sw" link add br1 type bridge || return 1
    ip -n "$sw" link set br1 up
    wan lobby $lobby_ip && wan turn $turn_ip && wan dead $dead_ip && wan stun $stun_ip || return 1
    local s c k=0
    for s in "${types[@]}"; do
        for c in "${types[@]}"; do
            home "g${k}sr" "$s" "g${k}s" && home "g${k}cr" "$c" "g${k}c" || return 1
            grid_cells+=("$k:$s:$c")
            k=$((k + 1))
        done
    done
    # Both on one LAN behind one easy router.
    home lanr easy lans lanc || return 1
    # One more cell for each case below.
    home ntsr cone nts && home ntcr easy ntc || return 1
    home tchr hard tch || return 1
    [ "$ice_ready" = 1 ] || return 0
    home ntisr easy ntis && home nticr easy ntic || return 1
    home lsr easy ls && home lcr easy lc || return 1
    home cdhsr hard cdhs && home cdhcr hard cdhc || return 1
    home cdesr easy cdes && home cdecr easy cdec || return 1
    home nssr easy nss && home nscr easy nsc || return 1
    home lweasr easy lwes && home lweacr easy lwec || return 1
    home lwhasr hard lwhs && home lwhacr hard lwhc || return 1
    # Two public hosts that also have IPv6 addresses, as has the lobby
    # host; to them the lobby's name and the server's have only an IPv6
    # address (AAAA only).
    home - public a6s && home - public a6c || return 1
    local h
    for h in lobby a6s a6c; do ip -n "${run}-$h" addr add "${six[$h]}/64" dev eth0 nodad || return 1; done
    for h in a6s a6c; do
        mkdir -p "/etc/netns/${run}-$h"
        printf '127.0.0.1 localhost\n%s lobby6\n%s server6\n' "${six[lobby]}" "${six[a6s]}" >"/etc/netns/${run}-$h/hosts"
    done
    home ivsr easy ivs && home iv1r easy iv1 && home iv2r hard iv2 || return 1
    home rrsr easy rrs && home rrcr easy rrc || return 1
}

# ---- the cases ------------------------------------------------------------------

grid_cell() {
    local k=$1 s=$2 c=$3
    lobby_up "g$k" $((8200 + k)) || { echo "failed: the lobby did not start" >"$work/cell-g$k"; return 1; }
    meet "g$k" "g$k" "g${k}s" "g${k}c"
}

grid_lan() {
    lobby_up lan 8190 || { echo "failed: the lobby did not start" >"$work/cell-lan"; return 1; }
    meet lan lan lans lanc
}

# A hand waits longer than the home routers keep an idle UDP mapping; the
# keep-alives (every 15 s here) must keep it open. The routers' timeouts are
# the kernel's, shortened to 30 s for this case, and read back from the
# kernel: the wait is longer than the one that applies to a mapping that has
# seen answers (the "stream" timeout). The server is the one that waits, so
# that after the wait the first frame goes towards the client's router,
# which drops it once the mapping has expired.
grid_mapping_timeout() {
    local r timeout
    for r in ntsr ntcr; do
        on "$r" sysctl -qw net.netfilter.nf_conntrack_udp_timeout=30 net.netfilter.nf_conntrack_udp_timeout_stream=30
    done
    timeout=$(on ntcr sysctl -n net.netfilter.nf_conntrack_udp_timeout_stream)
    lobby_up nt 8191 || { echo "failed: the lobby did not start" >"$work/cell-nt"; return 1; }
    local wait=$((timeout + 15))
    meet_seconds=$((wait + 100)) server_options="--pause-after 3 --pause $wait" meet nt nt nts ntc --autocheck 15000
    local status=$?
    echo "UDP mapping timeout $timeout s, the hand waited $wait s" >"$work/cell-nt.note"
    return $status
}

# The same at the programs' defaults (no keep-alive of the table's own)
# between two easy NATs: what keeps the mapping open then is the ICE
# agent's own keep-alive on the selected pair.
grid_mapping_timeout_ice() {
    local r timeout
    for r in ntisr nticr; do
        on "$r" sysctl -qw net.netfilter.nf_conntrack_udp_timeout=30 net.netfilter.nf_conntrack_udp_timeout_stream=30
    done
    timeout=$(on nticr sysctl -n net.netfilter.nf_conntrack_udp_timeout_stream)
    lobby_up nti 8196 || { echo "failed: the lobby did not start" >"$work/cell-nti"; return 1; }
    local wait=$((timeout + 15))
    meet_seconds=$((wait + 100)) server_options="--pause-after 3 --pause $wait" meet nti nti ntis ntic
}

# Lossy signalling: both home routers pass the lobby's pages through
# netlab_flaky, which answers the first signalling request (/ice/...) and
# then a third of them with 503 itself (the lobby still sees the router's
# public address, as without it). The pairing request keeps the dispatcher's specified
# behaviour, where an error page is no answer and ends the attempt.
grid_lossy() {
    lobby_up lossy 8192 || { echo "failed: the lobby did not start" >"$work/cell-lossy"; return 1; }
    local r h lan
    for h in ls lc; do
        r=${router_of[$h]} lan=${own[$h]%.*}.1
        (on "$r" "$bin/netlab_flaky" "$lan" 8192 "$lobby_ip" 8192 33 "$RANDOM" /ice/ >"$work/flaky-$h.log" 2>&1 &)
        on "$r" nft -f - <<EOF
table ip flaky {
    chain prerouting {
        type nat hook prerouting priority dstnat - 1;
        iifname "lan0" ip daddr $lobby_ip tcp dport 8192 dnat to $lan
    }
}
EOF
    done
    meet lossy lossy ls lc
    local status=$? refused=0 all=0 n a b
    for h in ls lc; do
        n=$(tail -n 1 "$work/flaky-$h.log" 2>/dev/null)
        read -r _ _ a _ b <<<"${n:-0 refused 0 forwarded 0}"
        refused=$((refused + a)) all=$((all + a + b))
    done
    echo "$refused of $all requests answered 503" >"$work/cell-lossy.note"
    [ $status -eq 0 ] || return 1
    [ "$refused" -gt 0 ] || { echo "failed: no request was refused" >"$work/cell-lossy"; return 1; }
}

# The server's router restarts mid-hand and comes back with a new public
# address, as after a new lease from the provider: every mapping it held is
# gone with the old address (masquerade forgets them), so the old path is
# dead both ways. Both tables wait; the server waits for its client at the
# lobby, the client asks there, and they meet again with ICE between the two
# homes; the match goes on and both score the same hands. The link's limits
# are short (2 x 3 s, a keep-alive every 3 s) so that the loss is found soon.
grid_router_restart() {
    local out=$work/cell-rr ls=$work/cell-rr-server.log lc=$work/cell-rr-client.log
    lobby_up rr 8188 || { echo "failed: the lobby did not start" >"$out"; return 1; }
    local url=http://$lobby_ip:8188 limits=(--attempts 2 --interval 3000 --autocheck 3000)
    route_counters rrc rrs
    table rrs "$ls" --lookup "$url" --name Anna --play-to 60 "${limits[@]}" --limit 180
    local spid=$!
    wait_more "$work/lobby-rr.log" 'waits as server' 0 20 || { echo "failed: the server did not reach the lobby" >"$out"; return 1; }
    table rrc "$lc" --lookup "$url" --name Bert --play-to 60 "${limits[@]}" --limit 180
    local cpid=$!
    wait_line "$ls" ' move 3$' 40 || { echo "failed: the hand did not start" >"$out"; return 1; }
    local restarted
    on rrsr ip addr flush dev eth0 && on rrsr ip addr add "$inet.200/24" dev eth0 &&
        on rrsr ip route add default via "$dead_ip" || { echo "failed: the router did not restart" >"$out"; return 1; }
    restarted=$(now_ms)
    outside[rrs]=$inet.200
    wait_line "$ls" ' suspended$' 40 && wait_line "$lc" ' suspended$' 40 ||
        { echo "failed: the tables did not both wait for the other" >"$out"; return 1; }
    wait_line "$ls" ' back ' 90 && wait_line "$lc" ' back ' 90 ||
        { echo "failed: the client did not come back through the lobby" >"$out"; return 1; }
    wait_exit $cpid 180
    local cs=$?
    wait_exit $spid 20
    local ss=$?
    if [ $cs -ne 0 ] || [ $ss -ne 0 ] || ! grep -q ' match ' "$lc" || ! grep -q ' match ' "$ls" ||
        grep -q ' message Connection' "$ls" "$lc"; then
        echo "failed: status $ss/$cs, $(grep -h -m1 ' message ' "$ls" "$lc")" >"$out"
        return 1
    fi
    same_hands router_restart "$ls" "$lc" >"$out.same" || { echo "failed: $(cat "$out.same")" >"$out"; return 1; }
    local back next waits waited
    back=$(stamp "$ls" ' back ')
    waited=$(grep -m1 'waits for its client to come back' "$work/lobby-rr.log" | cut -d' ' -f1)
    next=$(cat "$ls" "$lc" | awk -v t="$back" '$1 >= t && $2 == "move" {print $1}' | sort -n | head -1)
    waits=$(field "$ls" ' rejoin ' 4)
    echo "ok $(route_of rrc rrs) $((next - restarted))" >"$out"
    echo "back $((back - restarted)) ms after the restart ($((waited - restarted)) ms until the server waited at the lobby," \
        "$((back - waited)) ms from then), the next move $((next - back)) ms later;" \
        "the server waited at the lobby $waits times, the client asked $(field "$lc" ' rejoin ' 6) times;" \
        "$(grep -c ' hand ' "$ls") hands alike" >"$out.note"
}

# expect_failure NAME PATTERN: the meeting must have failed, and the
# client's error box must say why (its text matches PATTERN).
expect_failure() {
    local name=$1 result said
    result=$(cat "$work/cell-$name" 2>/dev/null)
    said=$(grep -m1 ' message ' "$work/cell-$name-client.log" | cut -d' ' -f3-)
    case $result in
        ok\ *) echo "failed: met ($result) although it could not" >"$work/cell-$name" ;;
        *)
            if echo "$said" | grep -q -i -E "$2"; then
                echo "ok none 0 $said" >"$work/cell-$name"
            else
                echo "failed: the client said \"${said:-nothing}\"" >"$work/cell-$name"
            fi
            ;;
    esac
}

# coturn down: the lobby names a TURN server where nothing listens, and a
# STUN server of its own. Two easy NATs still meet directly; two hard ones
# cannot, and say so. Each pair has a lobby of its own, so that an easy
# side is never paired with a hard one.
grid_coturn_down() {
    lobby_up noturn 8193 --stun "$stun_ip:3478" --turn "$dead_ip:3478" &&
        lobby_up noturn-hard 8197 --stun "$stun_ip:3478" --turn "$dead_ip:3478" ||
        { echo "failed: the lobby did not start" | tee "$work/cell-cde" >"$work/cell-cdh"; return 1; }
    meet cde noturn cdes cdec &
    local p=$!
    meet_seconds=60 meet cdh noturn-hard cdhs cdhc
    expect_failure cdh 'turn|relay'
    wait $p
}

# A server waits for a client longer than its router keeps an idle UDP
# mapping (the routers' timeouts shortened to 30 s, read back from the
# kernel): what it offered when it began to wait, its reflexive address and
# its relay, must still take the client when one comes. Two easy NATs meet
# directly, two hard ones through the relay.
grid_long_wait() {
    local r timeout
    for r in lweasr lweacr lwhasr lwhacr; do
        on "$r" sysctl -qw net.netfilter.nf_conntrack_udp_timeout=30 net.netfilter.nf_conntrack_udp_timeout_stream=30
    done
    timeout=$(on lwhasr sysctl -n net.netfilter.nf_conntrack_udp_timeout_stream)
    lobby_up longwait-easy 8198 && lobby_up longwait-hard 8199 ||
        { echo "failed: the lobby did not start" | tee "$work/cell-lwe" >"$work/cell-lwh"; return 1; }
    local wait=$((timeout + 15))
    echo "UDP mapping timeout $timeout s, the server waited $wait s" >"$work/cell-lwe.note"
    meet_seconds=$((wait + 100)) meet_wait=$wait meet lwe longwait-easy lwes lwec &
    local p=$!
    meet_seconds=$((wait + 100)) meet_wait=$wait meet lwh longwait-hard lwhs lwhc
    local status=$?
    wait $p && return $status
}

# Names with an IPv6 address only: two tables meet through a lobby known by
# such a name (it listens on both families), and a table joins a server
# by such a name directly, without a lobby.
declare -A six=([lobby]=2001:db8:113::2 [a6s]=2001:db8:113::10 [a6c]=2001:db8:113::11)
grid_aaaa() {
    lobby_listen=:: lobby_up aaaa 8189 || { echo "failed: the lobby did not start" >"$work/cell-aaaa"; return 1; }
    lobby_url="http://lobby6:8189" meet aaaa aaaa a6s a6c || return 1
    local ls=$work/cell-aaaa-join-server.log lc=$work/cell-aaaa-join-client.log
    table a6s "$ls" --serve --name Anna --play-to 1 --limit 60
    local spid=$!
    wait_line "$ls" ' serving ' 30 || { echo "failed: the table on a6s did not serve" >"$work/cell-aaaa-join"; return 1; }
    table a6c "$lc" --join server6 --name Bert --play-to 1 --limit 60
    local cpid=$!
    wait_exit $cpid 70
    local cs=$?
    wait_exit $spid 20
    local ss=$?
    if [ $cs -ne 0 ] || [ $ss -ne 0 ] || ! grep -q ' match ' "$lc" || ! grep -q " connected client ${six[a6s]}:" "$lc"; then
        echo "failed: the join by name: status $ss/$cs, $(grep -m1 -E ' connected | message ' "$lc" | cut -d' ' -f2-)" \
            >"$work/cell-aaaa-join"
        return 1
    fi
    echo "ok host 0 $(grep -m1 ' connected ' "$lc" | cut -d' ' -f2-)" >"$work/cell-aaaa-join"
}

# STUN down: the lobby names a STUN server where nothing listens (TURN
# works). Two easy NATs meet all the same, or the box names STUN.
grid_stun_down() {
    lobby_up nostun 8194 --stun "$dead_ip:3478" --turn "$turn_ip:3478" ||
        { echo "failed: the lobby did not start" >"$work/cell-ns"; return 1; }
    meet_seconds=60 meet ns nostun nss nsc
    grep -q '^ok' "$work/cell-ns" || expect_failure ns 'stun'
}

# An invite code used twice: a server hosts with a code, a friend joins with
# it and they play; a second friend with the same code is told that no game
# has it.
grid_invite() {
    lobby_up invite 8195 || { echo "failed: the lobby did not start" >"$work/cell-inv"; return 1; }
    local url=http://$lobby_ip:8195 ls=$work/cell-inv-server.log l1=$work/cell-inv-client.log
    local l2=$work/cell-inv2-client.log out=$work/cell-inv
    route_counters iv1 ivs
    table ivs "$ls" --host-online "$url" --name Anna --play-to 1 --limit 100
    local spid=$!
    wait_line "$ls" ' invite ' 20 || { echo "failed: the host got no code" >"$out"; return 1; }
    local code
    code=$(field "$ls" ' invite ' 3)
    table iv1 "$l1" --invite "$code" "$url" --name Bert --play-to 1 --limit 100
    local p1=$!
    wait_line "$l1" ' connected ' 30 || { echo "failed: the friend with code $code did not connect" >"$out"; return 1; }
    table iv2 "$l2" --invite "$code" "$url" --name Cleo --play-to 1 --limit 60
    local p2=$!
    wait_exit $p2 70
    wait_exit $p1 100
    local s1=$?
    wait_exit $spid 20
    local ss=$? said
    said=$(grep -m1 ' message ' "$l2" | cut -d' ' -f3-)
    if [ $s1 -ne 0 ] || [ $ss -ne 0 ] || ! grep -q ' match ' "$l1"; then
        echo "failed: host and friend: status $ss/$s1" >"$out"
    elif grep -q ' connected ' "$l2" || ! echo "$said" | grep -q -i -E 'invite|code'; then
        echo "failed: the second use of $code: the client said \"${said:-nothing}\"" >"$out"
    else
        echo "ok $(route_of iv1 ivs) 0 $said" >"$out"
    fi
}

# coturn relays for a host behind a hard NAT with a time-limited credential
# made from the shared secret (two clients of coturn's own test client
# talking through their relays).
grid_turn() {
    local log=$work/turn/uclient.log
    on tch timeout 20 turnutils_uclient -W "$(cat "$turn_secret")" -u netlab -y -c -n 5 -m 1 "$turn_ip" \
        >"$log" 2>&1
    local status=$?
    local lost
    lost=$(sed -n 's/.*Total lost packets \([0-9]*\).*/\1/p' "$log" | tail -n 1)
    if [ $status -ne 0 ] || [ "${lost:-x}" != 0 ] || ! grep -q 'Total transmit time' "$log"; then
        echo "failed: coturn's test client through a hard NAT: status $status, lost ${lost:-?}" >"$work/cell-turn"
        return 1
    fi
    echo "ok relay 0" >"$work/cell-turn"
}

# ---- run and report --------------------------------------------------------------

# cell_text NAME EXPECTED-ROUTE MAY-FAIL: one cell for the table, and whether
# it fails the bed (return 1).
cell_text() {
    local result
    result=$(cat "$work/cell-$1" 2>/dev/null || echo "failed: no result")
    case $result in
        ok\ *)
            local route ms
            read -r _ route ms _ <<<"$result"
            cell="$route $((ms / 1000)).$((ms % 1000 / 100)) s"
            if [ "$3" = 0 ] && [ "$route" != "$2" ] && [ "$ice_ready" = 1 ]; then
                cell="$cell (!)"
                cell_problem="$1 went $route where $2 was due"
                return 1
            fi
            ;;
        *)
            if [ -n "${4:-}" ] && [ -n "${known_failure[$4]:-}" ]; then
                cell="fails(known)"
                known_seen+=("$4: ${known_failure[$4]} (${result#failed: })")
            elif [ "$3" = 1 ]; then
                cell="pending"
            else
                cell="FAILED"
                cell_problem="$1: ${result#failed: }"
                return 1
            fi
            ;;
    esac
    return 0
}

scenario_grid() {
    local entry k s c pids=() problems=()
    for entry in "${grid_cells[@]}"; do
        IFS=: read -r k s c <<<"$entry"
        # NETLAB_CELLS="0 10" runs only those cells of the grid (when looking into one).
        case " ${NETLAB_CELLS:-$k} " in *" $k "*) ;; *) continue ;; esac
        grid_cell "$k" "$s" "$c" &
        pids+=($!)
    done
    grid_lan &
    pids+=($!)
    grid_mapping_timeout &
    pids+=($!)
    grid_turn &
    pids+=($!)
    if [ "$ice_ready" = 1 ]; then
        local case
        for case in ${NETLAB_CASES:-mapping_timeout_ice lossy coturn_down stun_down invite long_wait aaaa router_restart}; do
            "grid_$case" &
            pids+=($!)
        done
    fi
    wait "${pids[@]}"
    local header=$(printf '%-14s' "server\\client")
    for c in "${types[@]}"; do header+=$(printf '%-16s' "$c"); done
    echo "grid: route and time from pairing to the first dealt cards, one short match a cell:"
    echo "grid: $header"
    local failed=0 pending=0 row may
    known_seen=()
    for s in "${types[@]}"; do
        row=$(printf '%-14s' "$s")
        for c in "${types[@]}"; do
            k=0
            for entry in "${grid_cells[@]}"; do
                [ "${entry#*:}" = "$s:$c" ] && k=${entry%%:*}
            done
            may=0
            [ "$ice_ready" = 0 ] && ! meets_without_ice "$s" && may=1
            cell_problem=""
            cell_text "g$k" "$(expected_route "$s" "$c")" $may "$s:$c" || { failed=1; problems+=("$s-$c: $cell_problem"); }
            [ "$cell" = pending ] && pending=$((pending + 1))
            row+=$(printf '%-16s' "$cell")
        done
        echo "grid: $row"
    done
    may=1
    [ "$ice_ready" = 1 ] && may=0
    cell_text lan host $may lan || { failed=1; problems+=("$cell_problem"); }
    [ "$cell" = pending ] && pending=$((pending + 1))
    echo "grid: both on one LAN behind one easy router: $cell"
    cell_text nt srflx 0 || { failed=1; problems+=("mapping timeout: $cell_problem"); }
    echo "grid: cone server, easy client, a hand waiting past the mapping's timeout: $cell ($(cat "$work/cell-nt.note" 2>/dev/null))"
    if [ "$(cut -d' ' -f1 "$work/cell-turn" 2>/dev/null)" = ok ]; then
        echo "grid: coturn relays between two clients behind a hard NAT with a credential from the shared secret"
    else
        failed=1
        problems+=("coturn: $(cat "$work/cell-turn" 2>/dev/null || echo 'no result')")
    fi
    if [ "$ice_ready" = 1 ]; then
        cell_text nti srflx 0 || { failed=1; problems+=("mapping timeout at the defaults: $cell_problem"); }
        echo "grid: easy server, easy client, a hand waiting past the mapping's timeout at the programs' defaults: $cell"
        cell_text lossy srflx 0 lossy || { failed=1; problems+=("lossy signalling: $cell_problem"); }
        echo "grid: lossy signalling, easy against easy ($(cat "$work/cell-lossy.note" 2>/dev/null)): $cell"
        cell_text cde srflx 0 cde || { failed=1; problems+=("coturn down, easy against easy: $cell_problem"); }
        echo "grid: coturn down: easy against easy: $cell"
        cell_text cdh none 0 || { failed=1; problems+=("coturn down, hard against hard: $cell_problem"); }
        echo "grid: coturn down: hard against hard: failed as it must: $(cut -d' ' -f4- "$work/cell-cdh")"
        local stun_route=relay
        [ "$(cut -d' ' -f2 "$work/cell-ns" 2>/dev/null)" = srflx ] && stun_route=srflx
        [ "$(cut -d' ' -f2 "$work/cell-ns" 2>/dev/null)" = none ] && stun_route=none
        cell_text ns $stun_route 0 || { failed=1; problems+=("STUN down: $cell_problem"); }
        echo "grid: STUN down: easy against easy: $cell $(cut -d' ' -f4- "$work/cell-ns")"
        local note
        note=$(cat "$work/cell-lwe.note" 2>/dev/null)
        cell_text lwe srflx 0 || { failed=1; problems+=("a long wait, easy against easy: $cell_problem"); }
        echo "grid: a server waiting past its mapping's timeout ($note): easy against easy: $cell"
        cell_text lwh relay 0 || { failed=1; problems+=("a long wait, hard against hard: $cell_problem"); }
        echo "grid: a server waiting past its mapping's timeout ($note): hard against hard: $cell"
        cell_text aaaa host 0 || { failed=1; problems+=("a lobby's name with an IPv6 address only: $cell_problem"); }
        echo "grid: public hosts meet through a lobby's name with an IPv6 address only: $cell"
        cell_text aaaa-join host 0 || { failed=1; problems+=("a direct join by a name with an IPv6 address only: $cell_problem"); }
        echo "grid: a direct join by a server's name with an IPv6 address only: $cell ($(cut -d' ' -f4- "$work/cell-aaaa-join"))"
        cell_text inv srflx 0 || { failed=1; problems+=("invite code used twice: $cell_problem"); }
        echo "grid: invite code: the friend played ($cell); the second use: $(cut -d' ' -f4- "$work/cell-inv")"
        cell_text rr srflx 0 || { failed=1; problems+=("the server's router restarting mid-hand: $cell_problem"); }
        echo "grid: easy server, easy client, the server's router restarting mid-hand with a new address:" \
            "$cell to the next move ($(cat "$work/cell-rr.note" 2>/dev/null))"
    else
        echo "grid: pending until the lobby and the table do ICE: a waiting hand at the defaults, lossy signalling," \
            "coturn down, STUN down, an invite code used twice"
    fi
    local known
    for known in "${known_seen[@]}"; do echo "grid: known to fail: $known"; done
    [ $pending -eq 0 ] || echo "grid: $pending cells pending: they need ICE through the lobby, which the programs do not do yet"
    local p
    for p in "${problems[@]}"; do echo "FAILED: grid: $p"; done
    [ $failed -eq 0 ] || return 1
    echo "grid: ok"
}

# ---- the benchmark ---------------------------------------------------------------

# bench_grid RUNS: the grid's cells RUNS times (side by side within a run)
# with every home's link to the public network delayed by 50 +- 25 ms each
# way, so that a path between two homes, direct or through coturn, takes
# 100 +- 50 ms each way; prints the median and the worst time from pairing to
# the first dealt cards of every cell.
bench_grid() {
    local runs=$1 r entry k s c name
    for name in "${home_links[@]}"; do delay "$name" 50 25 br1 || return 1; done
    for entry in "${grid_cells[@]}"; do
        lobby_up "g${entry%%:*}" $((8200 + ${entry%%:*})) || return 1
    done
    lobby_up lan 8190 || return 1
    local meet_until_dealt=1 meet_seconds=60
    for r in $(seq 1 "$runs"); do
        local pids=()
        for entry in "${grid_cells[@]}"; do
            k=${entry%%:*}
            (meet "g$k-$r" "g$k" "g${k}s" "g${k}c" && cat "$work/cell-g$k-$r" >>"$work/bench-g$k" ||
                echo failed >>"$work/bench-g$k") &
            pids+=($!)
        done
        (meet "lan-$r" lan lans lanc && cat "$work/cell-lan-$r" >>"$work/bench-lan" ||
            echo failed >>"$work/bench-lan") &
        pids+=($!)
        wait "${pids[@]}"
        echo "netlab: bench: run $r of $runs done"
    done
    # figures NAME: "ROUTE MEDIAN/WORST s" of the runs that finished.
    figures() {
        local times n median worst route failed
        times=$(awk '$1 == "ok" {print $3}' "$work/bench-$1" | sort -n)
        route=$(awk '$1 == "ok" {print $2}' "$work/bench-$1" | sort | uniq -c | sort -rn | awk 'NR == 1 {print $2}')
        failed=$(grep -c '^failed' "$work/bench-$1")
        n=$(echo "$times" | grep -c .)
        if [ "$n" -eq 0 ]; then
            echo "failed x$failed"
            return
        fi
        median=$(echo "$times" | sed -n "$(((n + 1) / 2))p")
        worst=$(echo "$times" | tail -n 1)
        printf '%s %d.%d/%d.%d s%s' "$route" $((median / 1000)) $((median % 1000 / 100)) $((worst / 1000)) \
            $((worst % 1000 / 100)) "$([ "$failed" -gt 0 ] && echo " ($failed failed)")"
    }
    echo "netlab: bench: pairing to the first dealt cards, median/worst of $runs runs, paths of 100+-50 ms each way"
    local header row
    header=$(printf '%-14s' "server\\client")
    for c in "${types[@]}"; do header+=$(printf '%-20s' "$c"); done
    echo "netlab: bench: $header"
    for s in "${types[@]}"; do
        row=$(printf '%-14s' "$s")
        for c in "${types[@]}"; do
            for entry in "${grid_cells[@]}"; do
                [ "${entry#*:}" = "$s:$c" ] && k=${entry%%:*}
            done
            row+=$(printf '%-20s' "$(figures "g$k")")
        done
        echo "netlab: bench: $row"
    done
    echo "netlab: bench: both on one LAN behind one easy router: $(figures lan)"
    # Whole matches on these paths, through the relay (hard against hard)
    # and direct (easy against easy) side by side: the link's delivery
    # (every frame sent arrives once; the quit of the side that closes
    # first may be left over) and the time a hand takes.
    local m pids=()
    for m in relay:15 direct:10; do
        meet_until_dealt="" meet_seconds=150 meet "match-${m%%:*}" "g${m#*:}" "g${m#*:}s" "g${m#*:}c" --play-to 40 &
        pids+=($!)
    done
    wait "${pids[@]}"
    for m in relay direct; do
        local ls=$work/cell-match-$m-server.log lc=$work/cell-match-$m-client.log result
        result=$(cat "$work/cell-match-$m")
        if [ "${result%% *}" != ok ]; then
            echo "netlab: bench: a whole match $m: $result"
            continue
        fi
        local n ms
        n=$(grep -c ' hand ' "$lc")
        ms=$(($(stamp "$lc" ' match ') - $(stamp "$lc" ' dealt$')))
        local moves
        moves=$(grep -c ' move ' "$lc")
        echo "netlab: bench: a whole match $m (route $(cut -d' ' -f2 "$work/cell-match-$m")): $n hands, $moves moves in" \
            "$((ms / 1000)).$((ms % 1000 / 100)) s ($((ms / (moves > 0 ? moves : 1))) ms a move), frames sent->received $(field "$ls" ' sent ' 3)->$(field "$lc" ' sent ' 5)" \
            "and $(field "$lc" ' sent ' 3)->$(field "$ls" ' sent ' 5)"
    done
}
