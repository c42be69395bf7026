#!/usr/bin/env bash
# The relay: a real coturn turnserver on loopback with the time-limited
# credentials of the real lobby (use-auth-secret). Two gin tables that may
# use relayed pairs only (GIN_ICE_FORCE_RELAY=1) play a short match through
# it; a lobby with the wrong secret hands out credentials that the relay
# refuses, and a relay that is not there does not answer: each ends with
# its own message.
#
#   IceRelayTest.sh BINDIR
set -u
bin=$1
if ! command -v turnserver >/dev/null; then
    echo "skipped: no turnserver (coturn) on this computer"
    exit 0
fi
. "$(dirname "$0")/IceScriptSupport.sh"
export QT_QPA_PLATFORM=offscreen GIN_ICE_ADDRESSES=127.0.0.1 GIN_ICE_FORCE_RELAY=1 GIN_ICE_CHECKS_MS=4000
export XDG_RUNTIME_DIR=$work

free_udp() {  # a UDP port with nothing bound to it, and the next 100 free too when asked
    local p
    for _ in $(seq 50); do
        p=$((20000 + RANDOM % 30000))
        ss -Huan "( sport >= :$p and sport <= :$((p + ${1:-0})) )" | grep -q . || { echo "$p"; return; }
    done
    return 1
}
turn_port=$(free_udp) || { echo "FAILED: no free port"; exit 1; }
relay_low=$(free_udp 100) || { echo "FAILED: no free ports"; exit 1; }
umask 077
echo "relay-secret-$RANDOM$RANDOM" >"$work/secret"
echo "not-the-secret" >"$work/wrong"
cat >"$work/turnserver.conf" <<CONF
listening-ip=127.0.0.1
relay-ip=127.0.0.1
listening-port=$turn_port
min-port=$relay_low
max-port=$((relay_low + 100))
use-auth-secret
static-auth-secret=$(cat "$work/secret")
realm=gin.test
userdb=$work/turndb
no-tls
no-dtls
no-cli
no-multicast-peers
allow-loopback-peers
log-file=stdout
simple-log
CONF
turnserver -c "$work/turnserver.conf" >"$work/turn.log" 2>&1 &
turn=$!
pids+=($turn)
# coturn answers once its UDP port is bound.
for _ in $(seq 200); do
    ss -Huan "( sport = :$turn_port )" | grep -q . && break
    sleep 0.05
done
ss -Huan "( sport = :$turn_port )" | grep -q . || { echo "FAILED: coturn did not open its port"; tail -n 20 "$work/turn.log"; exit 1; }

# meet NAME SECRET-FILE: a lobby naming the relay, and two tables through it.
meet() {
    local name=$1
    start_lobby "$name" 127.0.0.1 --turn "127.0.0.1:$turn_port" --turn-secret-file "$2" || return 1
    local lpid=$lobby_pid url=$lobby_url
    "$bin/netlab_table" --lookup "$url" --name Anna --play-to 1 --limit 60 >"$work/$name-a.log" 2>&1 &
    local apid=$!
    # The first to ask waits as the server.
    wait_line "$work/lobby-$name.log" 'waits as server' 20 || { echo "FAILED: $name: no waiting server"; return 1; }
    "$bin/netlab_table" --lookup "$url" --name Boris --play-to 1 --limit 60 >"$work/$name-b.log" 2>&1
    wait "$apid"
    kill "$lpid" 2>/dev/null
}

failed=0
meet relay "$work/secret"
for side in a b; do
    grep -q ' route relay$' "$work/relay-$side.log" || { echo "FAILED: relay: $side not relayed"; failed=1; }
done
grep -q ' match ' "$work/relay-a.log" || { echo "FAILED: relay: no whole match"; failed=1; }

meet refused "$work/wrong"
grep -q "message Network error. The TURN server at 127.0.0.1, UDP port $turn_port, refused the credential" \
    "$work/refused-b.log" || { echo "FAILED: refused: the message"; cat "$work/refused-b.log"; failed=1; }

kill "$turn"
wait "$turn" 2>/dev/null
meet silent "$work/secret"
grep -q "message Network error. No answer from the TURN server at 127.0.0.1, UDP port $turn_port." \
    "$work/silent-b.log" || { echo "FAILED: silent: the message"; cat "$work/silent-b.log"; failed=1; }

if [ $failed -ne 0 ]; then
    tail -n 20 "$work/turn.log"
    exit 1
fi
echo "ice relay: ok: a match through coturn; a refused credential and a silent relay named as such"
