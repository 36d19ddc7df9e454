#!/usr/bin/env bash
# xvfb-run-test.sh PROGRAM [ARGS...]: runs a test program on an X server of
# its own (Xvfb, 1600x1000, 24 bits; QUENDRIX_XVFB_SCREEN gives another
# screen, such as 1366x768x24). The server picks a free display itself
# (-displayfd), so test runs in parallel never race for one, as they can with
# xvfb-run's guessing of a free number.
set -euo pipefail
work_dir=$(mktemp -d)
trap 'rm -rf "$work_dir"' EXIT
Xvfb -displayfd 3 -screen 0 "${QUENDRIX_XVFB_SCREEN:-1600x1000x24}" -nolisten tcp -nolisten unix 3>"$work_dir/display" 2>"$work_dir/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$work_dir"' EXIT
display=""
for _ in $(seq 1 300); do
    # The number is ready once its line is complete.
    if [ "$(wc -l <"$work_dir/display")" -ge 1 ]; then
        display=$(head -n 1 "$work_dir/display")
        break
    fi
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$display" ]; then
    echo "xvfb-run-test.sh: Xvfb did not start" >&2
    cat "$work_dir/xvfb.log" >&2
    exit 1
fi
export DISPLAY=:$display QT_QPA_PLATFORM=xcb
"$@"
