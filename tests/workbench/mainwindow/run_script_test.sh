#!/usr/bin/env bash
# run_script_test.sh DEMO_DIR ARGS...: runs scripts/run.sh ARGS with a demo
# folder and a watcher server port of the test's own, so that it never
# touches a user's running demo (build/demo, port 1234) or another test's.
# QUENDRIX_BUILD_DIR names the build tree, as for run.sh itself. The port
# comes from with_free_port, which holds it for the suite while run.sh runs
# as its child and ends with run.sh's status.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
export QUENDRIX_DEMO_DIR=$1; shift
# Each run starts from a fresh profile, as a newcomer's first run does.
rm -rf "$QUENDRIX_DEMO_DIR"
exec "${QUENDRIX_BUILD_DIR:?}/bin/with_free_port" QUENDRIX_DEMO_SERVER_PORT bash "$root/scripts/run.sh" "$@"
