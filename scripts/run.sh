#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts the workbench on a
# simulated network, without hardware, everything on 127.0.0.1:
#   - simboard: a simulated 1 Mbit/s bus with two station boards;
#   - simcard in watcher mode: a 1 Mbit/s watcher board (it sends the frames
#     of a bus of its own: the simulators do not share one bus);
#   - OrvigilServer, the watcher server, set to that watcher board and to
#     local clients (its Start button starts serving, on port 1234);
#   - a board file naming the two station boards (QDX_BOARDS);
#   - Ferroscope with a demo profile in build/demo (its own settings, working
#     and capture folders, capture set to the local watcher server), never
#     the user's own, on the example project when there is one.
# The simulators and the server stop with the workbench.
#
#   run.sh [--smoke] [--no-build]
# --smoke: start offscreen, save a screenshot into build/screenshots/ and quit
#          (done by itself when no display is at hand).
# --no-build: use the tree as it is built (the CI smoke check).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUENDRIX_BUILD_DIR:-$root/build}
smoke=0
do_build=1
for arg in "$@"; do
    case $arg in
        --smoke) smoke=1 ;;
        --no-build) do_build=0 ;;
        *) echo "usage: run.sh [--smoke] [--no-build]" >&2; exit 2 ;;
    esac
done
if [ "$do_build" = 1 ]; then
    bash "$root/scripts/setup.sh"
    bash "$root/scripts/build.sh" "$build" -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

demo=$build/demo
mkdir -p "$demo/home" "$demo/config" "$demo/data" "$demo/work" "$demo/captures" "$build/screenshots"

# Every program started here, the workbench included, ends with this script:
# at its normal end and when it is told to stop (TERM, INT, HUP).
pids=()
stop_all() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_all EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Starts a program in the background, its output in a file, and waits (30 s
# at most) until that output holds a line matching the pattern.
start_and_wait() {
    local out=$1 pattern=$2; shift 2
    "$@" >"$out" 2>&1 &
    pids+=($!)
    local pid=$!
    for _ in $(seq 1 300); do
        grep -q "$pattern" "$out" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    grep -q "$pattern" "$out" 2>/dev/null && return 0
    echo "run.sh: $(basename "$1") did not start:" >&2
    cat "$out" >&2
    exit 1
}

# The simulated bus; its board ports are read from its first lines.
sim_out=$demo/simboard.out
start_and_wait "$sim_out" '^ready' "$build/bin/simboard" --speed 1 0 0
{
    echo "# The two station boards of the simulated bus served by simboard."
    awk '/^board [0-9]+ port/ { print "tcp address=127.0.0.1 port=" $4 }' "$sim_out"
} >"$demo/boards.txt"

# The watcher board, on a free port.
card_out=$demo/simcard.out
start_and_wait "$card_out" '^simcard: listening' "$build/bin/simcard" 0 watcher
card_port=$(sed -n 's/^simcard: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$card_out")

export HOME=$demo/home XDG_CONFIG_HOME=$demo/config XDG_DATA_HOME=$demo/data
mkdir -p "$XDG_CONFIG_HOME/Quendrix"
# The watcher server's own settings: local only, on the simulated watcher board.
cat >"$XDG_CONFIG_HOME/Quendrix/OrvigilServer.conf" <<CONF
[server]
bindAddress=127.0.0.1
allowedClients=127.0.0.1

[board]
gateway=127.0.0.1:$card_port
CONF
# The workbench captures through the local server. Written once: later runs
# keep what the user changed in the demo profile.
workbench_conf=$XDG_CONFIG_HOME/Quendrix/Ferroscope.conf
if [ ! -f "$workbench_conf" ]; then
    cat >"$workbench_conf" <<'CONF'
[FS]
orvigil\parameters\radiobutton\locallocation=false
orvigil\parameters\radiobutton\tcpremote=true
orvigil\parameters\lineedit\ovipaddress=127.0.0.1
CONF
fi

example=""
for candidate in "$build/examples/ferroscope/2sta_worldfip/2sta_worldfip_1M.tovren" \
                 "$demo/work/Examples/2sta_worldfip_1M.tovren"; do
    [ -f "$candidate" ] && { example=$candidate; break; }
done

export QDX_BOARDS=$demo/boards.txt
args=()
[ -n "$example" ] && args+=("$example")

if [ "$smoke" = 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no display here. Run it on a desktop, or log in with 'ssh -X' to see the workbench;"
    echo "        an offscreen smoke check runs instead."
    smoke=1
fi
platform=()
[ "$smoke" = 1 ] && platform=(env QT_QPA_PLATFORM=offscreen)
start_and_wait "$demo/server.out" 'Orvigil Server app is opening' "${platform[@]}" "$build/bin/OrvigilServer"

# The workbench runs in the background so that a signal to this script
# reaches the trap at once (a foreground child would hold it back) and the
# trap ends the workbench too. Its output goes to a file like the others':
# the card library prints a line for every request on a TCP board link.
workbench_out=$demo/ferroscope.out
run_workbench() {
    "$@" >"$workbench_out" 2>&1 &
    local pid=$!
    pids+=($pid)
    local status=0
    wait "$pid" || status=$?
    if [ "$status" != 0 ]; then
        echo "run.sh: the workbench ended with status $status; its output:" >&2
        tail -n 20 "$workbench_out" >&2
    fi
    return "$status"
}

if [ "$smoke" = 1 ]; then
    shot=$build/screenshots/run_smoke.png
    helpers=("${pids[@]}")
    run_workbench "${platform[@]}" "$build/bin/Ferroscope" "${args[@]}" --screenshot "$shot"
    for pid in "${helpers[@]}"; do
        kill -0 "$pid" 2>/dev/null || { echo "run.sh: a simulator or the server ended early" >&2; exit 1; }
    done
    echo "run.sh: the workbench started and quit cleanly beside the simulators and the watcher server;"
    echo "        screenshot in $shot"
else
    echo "run.sh: the workbench is starting; the programs' output is in $demo/*.out"
    run_workbench "$build/bin/Ferroscope" "${args[@]}"
fi
