#!/usr/bin/env bash
# build.sh BUILD_DIR [cmake options...]: configures (once) and builds a tree with Ninja.
#
# The run and test commands both build through here with the same options, so
# a tree one of them built is reused by the other as it is. A compiler
# launcher is never chosen here; one that a developer set in the tree's cache
# is kept while it is installed, and dropped (with a note) when it is not,
# since every compile would fail with "not found".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
options=()
cache=$dir/CMakeCache.txt
if [ -f "$cache" ]; then
  for lang in C CXX; do
    launcher=$(sed -n "s/^CMAKE_${lang}_COMPILER_LAUNCHER:[A-Z]*=//p" "$cache")
    if [ -n "$launcher" ] && ! command -v "${launcher%% *}" >/dev/null 2>&1; then
      echo "build: the compiler launcher '$launcher' of $dir is not installed; building without it"
      options+=("-DCMAKE_${lang}_COMPILER_LAUNCHER=")
    fi
  done
fi
cmake -S "$root" -B "$dir" -G Ninja "${options[@]}" "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
