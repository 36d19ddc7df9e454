#!/usr/bin/env bash
# test-leaves-nothing.sh BUILD_DIR [ctest options...]: runs the tests of a
# build as ctest would, in namespaces of their own: /tmp and /dev/shm fresh
# and empty (TMPDIR is /tmp there), the home under an overlay that records
# every write, and a process table of the run's own. Then lists what the run left in /tmp,
# /dev/shm and the home, and every process still running; fails when there
# is any, or when the tests fail. Needs unshare(1) and overlayfs (as root, or
# with user namespaces). The build tree must lie outside the home, /tmp and
# /dev/shm. A run that cannot watch one of those places (a mount refused, a
# build the fresh /tmp would hide, no test selected) fails with status 2 and
# says why: it never reports "nothing left" for a place it did not watch.
set -euo pipefail
cannot() {
  echo "test-leaves-nothing: $*; nothing was checked" >&2
  exit 2
}
[ -n "${1:-}" ] || cannot "usage: test-leaves-nothing.sh BUILD_DIR [ctest options...]"
[ -d "$1" ] || cannot "no build tree at $1"
build=$(cd "$1" && pwd -P)
shift
[ -f "$build/CTestTestfile.cmake" ] || cannot "$build holds no tests (no CTestTestfile.cmake)"
[ -n "${HOME:-}" ] && [ -d "$HOME" ] || cannot "the home '${HOME:-}' is not a folder"
home=$(cd "$HOME" && pwd -P)
# Under a fresh /tmp or /dev/shm the build tree (and the overlay's layers in
# it) would be hidden from the run, and a home there would not be watched.
for place in /tmp /dev/shm; do
  real=$(cd "$place" && pwd -P)
  case "$build/" in "$real"/*) cannot "the build tree $build lies under $place, which the run replaces with an empty one" ;; esac
  case "$home/" in "$real"/*) cannot "the home $home lies under $place, which the run replaces with an empty one" ;; esac
done
case "$build/" in "$home"/*) cannot "the build tree $build lies in the home $home, whose overlay would hold its own layers" ;; esac
# Options that select no test make a run that watches nothing: said here,
# before anything runs. (ctest's own refusal inside would read like failed
# tests.)
listing=$(cd "$build" && ctest -N "$@" 2>&1) || cannot "ctest cannot list the tests of $build with the options '$*': $listing"
selected=$(sed -n 's/^Total Tests: \([0-9][0-9]*\)$/\1/p' <<<"$listing" | tail -n 1)
[ -n "$selected" ] || cannot "ctest listed no test count for the options '$*'"
[ "$selected" -gt 0 ] || cannot "the options '$*' select no test of $build, so no test would run"
# The overlay's layers: in the build tree, which is neither in /tmp nor in the home.
layers=$(mktemp -d "$build/leaves-nothing.XXXXXX")
trap 'rm -rf "$layers"' EXIT
mkdir "$layers/upper" "$layers/work"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(--map-root-user)
set +e
unshare "${as_root[@]}" --mount --pid --fork --mount-proc --propagation private \
  bash -s "$build" "$home" "$layers" "$@" <<'INSIDE'
set -uo pipefail
build=$1 home=$2 layers=$3
shift 3
cannot() {
  echo "test-leaves-nothing: $*; no test was run and nothing was checked" >&2
  exit 2
}
# Each place is watched only if its mount is in place: a refused mount is
# the end of the run, not a place reported clean.
mount -t tmpfs -o mode=1777 tmpfs /tmp || cannot "cannot mount a fresh /tmp"
mount -t tmpfs -o mode=1777 tmpfs /dev/shm || cannot "cannot mount a fresh /dev/shm"
mount -t overlay overlay -o "lowerdir=$home,upperdir=$layers/upper,workdir=$layers/work" "$home" ||
  cannot "cannot put the home $home under an overlay, so what the tests write there cannot be seen"
[ "$(findmnt -n -o FSTYPE -M "$home")" = overlay ] || cannot "the home $home is not under the overlay"
[ -f "$build/CTestTestfile.cmake" ] || cannot "the build tree $build cannot be seen from inside the run"
# Temporary files go to the fresh /tmp, whatever TMPDIR the caller has: a
# folder the tests make with mktemp or os.tmpdir() elsewhere would be
# left behind unseen.
export TMPDIR=/tmp
# --no-tests=error: options that select no test make a run that watched nothing.
(cd "$build" && ctest --no-tests=error "$@")
tests=$?
left=0
report() { echo "left behind: $*"; left=1; }
while IFS= read -r -d '' path; do report "$path"; done < <(find /tmp /dev/shm -mindepth 1 -maxdepth 2 -print0)
while IFS= read -r -d '' path; do report "$home/${path#./}"; done < <(cd "$layers/upper" && find . -mindepth 1 -print0)
# This shell is process 1 of the run; every other process but the listing's own is left over.
for proc in /proc/[0-9]*; do
  pid=${proc#/proc/}
  [ "$pid" = 1 ] && continue
  [ "$pid" = "$BASHPID" ] && continue
  # stderr first: a process that ended meanwhile has no cmdline to open.
  IFS= read -r -d '' command 2>/dev/null <"$proc/cmdline" || continue
  case "$command" in find | "") continue ;; esac
  report "process $pid: $command"
done
[ "$left" -eq 0 ] && echo "nothing left in /tmp, /dev/shm or $home, and no process"
[ "$tests" -eq 0 ] && [ "$left" -eq 0 ]
INSIDE
status=$?
set -e
exit "$status"
