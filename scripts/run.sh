#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts the workbench on a
# simulated network, without hardware, everything on 127.0.0.1:
#   - simboard: a simulated 1 Mbit/s bus with two station boards;
#   - simcard in watcher mode: a 1 Mbit/s watcher board (it sends the frames
#     of a bus of its own: the simulators do not share one bus);
#   - OrvigilServer, the watcher server, set to that watcher board and to
#     local clients; it starts serving on 127.0.0.1 port 1234 and scanning
#     the board as it opens;
#   - a board file naming the two station boards (QDX_BOARDS);
#   - Ferroscope with a demo profile in build/demo (its own settings, working
#     and capture folders, capture set to the local watcher server, so that
#     its capture Start button alone starts a capture), never the user's own,
#     on the example project when there is one.
# The simulators and the server stop with the workbench.
#
#   run.sh [--smoke] [--no-build]
# --smoke: start offscreen, capture from the demo's watcher board until the
#          workbench counts frames, save a screenshot into build/screenshots/
#          and quit (done by itself when no display is at hand).
# --no-build: use the tree as it is built.
# QUENDRIX_BUILD_DIR: the build tree (default build/); QUENDRIX_DEMO_DIR: the
# demo profile's folder (default build/demo; the tests use one of their own);
# QUENDRIX_DEMO_SERVER_PORT: the watcher server's port (default 1234).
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
    # The same build as the test command's: a tree that one built, the other
    # reuses as it is.
    bash "$root/scripts/build.sh" "$build"
fi

demo=${QUENDRIX_DEMO_DIR:-$build/demo}
server_port=${QUENDRIX_DEMO_SERVER_PORT:-1234}
mkdir -p "$demo/home" "$demo/config" "$demo/data" "$demo/work" "$demo/captures" "$build/screenshots"
# Qt programs want a runtime folder of their own; a session without a login
# (ssh, sudo, a container) has none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR=$demo/runtime
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
fi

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
# The watcher server's own settings: local only, on the simulated watcher
# board, serving and scanning from the start.
cat >"$XDG_CONFIG_HOME/Quendrix/OrvigilServer.conf" <<CONF
[server]
bindAddress=127.0.0.1
allowedClients=127.0.0.1
port=$server_port
startAtLaunch=true

[board]
gateway=127.0.0.1:$card_port
scanAtLaunch=true
CONF
# The workbench captures through the local server. The rest of the demo
# profile is the user's: later runs keep what was changed there, and only
# set these keys again.
workbench_conf=$XDG_CONFIG_HOME/Quendrix/Ferroscope.conf
capture_keys=(
    'orvigil\parameters\radiobutton\locallocation=false'
    'orvigil\parameters\radiobutton\tcpremote=true'
    'orvigil\parameters\lineedit\ovipaddress=127.0.0.1'
    "orvigil\\parameters\\spinbox\\ovportnumber=$server_port"
)
touch "$workbench_conf"
# The keys go first into the [FS] section (made when missing); the same keys
# found further on in that section are dropped.
# (ENVIRON: awk -v would read the backslashes as escapes.)
CAPTURE_KEYS=$(printf '%s\n' "${capture_keys[@]}") awk '
    BEGIN { block = ENVIRON["CAPTURE_KEYS"]; n = split(block, lines, "\n"); for (i = 1; i <= n; i++) managed[substr(lines[i], 1, index(lines[i], "=") - 1)] = 1 }
    /^\[/ { section = $0 }
    $0 == "[FS]" { print; print block; written = 1; next }
    section == "[FS]" && (substr($0, 1, index($0, "=") - 1) in managed) { next }
    { print }
    END { if (!written) { print "[FS]"; print block } }
' "$workbench_conf" >"$workbench_conf.new"
mv "$workbench_conf.new" "$workbench_conf"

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
start_and_wait "$demo/server.out" 'Scanning the watcher board' "${platform[@]}" "$build/bin/OrvigilServer"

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
    # The screenshot is this run's own: an older one (an earlier run's, a
    # test's) is removed first and could not stand in for it.
    shot=$build/screenshots/run_smoke.png
    rm -f "$shot"
    helpers=("${pids[@]}")
    run_workbench "${platform[@]}" "$build/bin/Ferroscope" "${args[@]}" --check-capture --screenshot "$shot"
    for pid in "${helpers[@]}"; do
        kill -0 "$pid" 2>/dev/null || { echo "run.sh: a simulator or the server ended early" >&2; exit 1; }
    done
    [ -s "$shot" ] || { echo "run.sh: the workbench saved no screenshot" >&2; exit 1; }
    grep '^capture check:' "$workbench_out" | sed 's/^/run.sh: /'
    echo "run.sh: the workbench started, captured from the watcher server and quit cleanly beside the simulators;"
    echo "        screenshot in $shot"
else
    echo "run.sh: the workbench is starting; the programs' output is in $demo/*.out"
    run_workbench "$build/bin/Ferroscope" "${args[@]}"
fi
