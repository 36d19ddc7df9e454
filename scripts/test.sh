#!/usr/bin/env bash
# Installs what is missing, builds every target and runs every test.
# test.sh [BUILD_DIR [cmake options...]]   (default: build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
dir=${1:-$root/build}; shift || true
bash "$root/scripts/build.sh" "$dir" "$@"
cd "$dir"
ctest --output-on-failure -j "$(nproc)" --timeout 600
