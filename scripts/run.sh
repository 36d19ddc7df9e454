#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs its main program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build"
exec "$root/build/bin/test_qdxerrors" "$@"
