#!/usr/bin/env bash
# run_script_stops.sh SIGNAL: starts scripts/run.sh as on a desktop (a display
# name; the offscreen platform stands in for the display), waits until the
# workbench has opened beside the simulators and the watcher server, sends
# SIGNAL to run.sh and checks that run.sh and every program it started end.
# QUENDRIX_BUILD_DIR names the build tree and QUENDRIX_DEMO_DIR the test's
# own demo folder; run.sh runs through run_script_test.sh, as the child of
# the program that holds its server's port, which ends with run.sh's status.
set -euo pipefail
signal=$1
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${QUENDRIX_BUILD_DIR:?}
log=$(mktemp)
children=()
cleanup() {
    local pid
    for pid in "${children[@]}" ${runsh:+"$runsh"} ${runner:+"$runner"}; do kill "$pid" 2>/dev/null || true; done
    rm -f "$log"
}
trap cleanup EXIT

demo=${QUENDRIX_DEMO_DIR:?}
workbench_out=$demo/ferroscope.out
rm -f "$workbench_out"  # an earlier run's
# Job control on: the runner gets its own process group and, unlike a plain
# background job of a script, does not start with INT ignored.
set -m
DISPLAY=:run-script-test QT_QPA_PLATFORM=offscreen bash "$root/tests/workbench/mainwindow/run_script_test.sh" "$demo" --no-build >"$log" 2>&1 &
runner=$!
set +m

# Alive: listed and not a zombie (the runner is this script's child until waited for).
alive() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    [[ $state != Z* ]]
}

fail() {
    echo "run_script_stops: $*" >&2
    cat "$log" >&2
    exit 1
}

opened=0
for _ in $(seq 1 1200); do
    alive "$runner" || fail "run.sh ended before the workbench opened"
    if grep -q 'Ferroscope app is opening' "$workbench_out" 2>/dev/null; then
        opened=1
        break
    fi
    sleep 0.1
done
[ "$opened" = 1 ] || fail "the workbench did not open within 120 s"

runsh=$(ps -o pid= --ppid "$runner" | tr -d ' ')
[ "$(ps -o comm= -p "$runsh" 2>/dev/null)" = bash ] || fail "run.sh is not the only child of the port's holder: $runsh"
mapfile -t children < <(ps -o pid= --ppid "$runsh" | tr -d ' ')
names=$(for pid in "${children[@]}"; do ps -o comm= -p "$pid" || true; done | sort | tr '\n' ' ')
[ "$names" = "Ferroscope OrvigilServer simboard simcard " ] || fail "unexpected children: $names"

kill -s "$signal" "$runsh"
for _ in $(seq 1 300); do
    left=()
    for pid in "$runner" "$runsh" "${children[@]}"; do alive "$pid" && left+=("$pid"); done
    [ "${#left[@]}" = 0 ] && break
    sleep 0.1
done
[ "${#left[@]}" = 0 ] || fail "still running 30 s after $signal: $(ps -o pid=,comm= -p "$(IFS=,; echo "${left[*]}")")"
status=0
wait "$runner" || status=$?
[ "$status" = $((128 + $(kill -l "$signal"))) ] || fail "run.sh ended with status $status after $signal"
echo "run_script_stops: $signal ended run.sh and its four programs"
