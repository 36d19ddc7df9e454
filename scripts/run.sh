#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts the workbench on a
# simulated network, without hardware:
#   - simboard: a simulated 1 Mbit/s bus with two station boards on 127.0.0.1;
#   - a board file naming those two boards (QDX_BOARDS);
#   - Ferroscope with a demo profile in build/demo (its own settings, working
#     and capture folders), never the user's own, on the example project when
#     there is one.
# The simulator stops with the workbench.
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

# The simulated bus; its board ports are read from its first lines.
sim_out=$demo/simboard.out
"$build/bin/simboard" --speed 1 0 0 >"$sim_out" 2>&1 &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
    grep -q '^ready' "$sim_out" 2>/dev/null && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$sim_out" >&2; exit 1; }
    sleep 0.1
done
grep -q '^ready' "$sim_out" || { echo "run.sh: simboard did not start" >&2; exit 1; }
{
    echo "# The two station boards of the simulated bus served by simboard."
    awk '/^board [0-9]+ port/ { print "tcp address=127.0.0.1 port=" $4 }' "$sim_out"
} >"$demo/boards.txt"

example=""
for candidate in "$root/examples/ferroscope/2sta_worldfip/2sta_worldfip_1M.tovren" \
                 "$demo/work/Examples/2sta_worldfip_1M.tovren"; do
    [ -f "$candidate" ] && { example=$candidate; break; }
done

export QDX_BOARDS=$demo/boards.txt
export HOME=$demo/home XDG_CONFIG_HOME=$demo/config XDG_DATA_HOME=$demo/data
args=()
[ -n "$example" ] && args+=("$example")

if [ "$smoke" = 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no display here. Run it on a desktop, or log in with 'ssh -X' to see the workbench;"
    echo "        an offscreen smoke check runs instead."
    smoke=1
fi
if [ "$smoke" = 1 ]; then
    shot=$build/screenshots/run_smoke.png
    QT_QPA_PLATFORM=offscreen "$build/bin/Ferroscope" "${args[@]}" --screenshot "$shot"
    echo "run.sh: the workbench started and quit cleanly; screenshot in $shot"
else
    "$build/bin/Ferroscope" "${args[@]}"
fi
