# Sourced by the ICE scripts: a work folder removed at exit with every
# program started into `pids`, waiting for a line with a deadline, and the
# real lobby started on a free port.

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

wait_line() {  # wait_line FILE PATTERN SECONDS
    for _ in $(seq $(($3 * 20))); do
        grep -q -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}

# start_lobby NAME LISTEN [OPTION...]: the real lobby from $bin on LISTEN with
# free ports, its log in $work/lobby-NAME.log; sets lobby_pid and lobby_url
# once its dispatcher listens (10 s at most).
start_lobby() {
    local name=$1 listen=$2
    shift 2
    "$bin/lobby" --listen "$listen" --http-port 0 --udp-port 0 "$@" >"$work/lobby-$name.log" 2>&1 &
    lobby_pid=$!
    pids+=($lobby_pid)
    wait_line "$work/lobby-$name.log" 'dispatcher on' 10 || { echo "FAILED: $name: the lobby did not start"; return 1; }
    local port
    port=$(grep -o 'dispatcher on http://[^ ,]*' "$work/lobby-$name.log" | sed 's/.*://')
    lobby_url="http://$listen:$port"
    [ "$listen" = ::1 ] && lobby_url="http://[::1]:$port"
    return 0
}
