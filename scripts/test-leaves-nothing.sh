#!/usr/bin/env bash
# test-leaves-nothing.sh BUILD_DIR [ctest options...]: runs the tests of a
# build as ctest would, in namespaces of their own: /tmp and /dev/shm fresh
# and empty, the home under an overlay that records every write, and a
# process table of the run's own. Then lists what the run left in /tmp,
# /dev/shm and the home, and every process still running; fails when there
# is any, or when the tests fail. Needs unshare(1) and overlayfs (as root, or
# with user namespaces). The build tree should lie outside the home.
set -euo pipefail
build=$(cd "${1:?usage: test-leaves-nothing.sh BUILD_DIR [ctest options...]}" && pwd)
shift
home=${HOME:?}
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
mount -t tmpfs -o mode=1777 tmpfs /tmp
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
mount -t overlay overlay -o "lowerdir=$home,upperdir=$layers/upper,workdir=$layers/work" "$home"
(cd "$build" && ctest "$@")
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
  IFS= read -r -d '' command <"$proc/cmdline" 2>/dev/null || continue
  case "$command" in find | "") continue ;; esac
  report "process $pid: $command"
done
[ "$left" -eq 0 ] && echo "nothing left in /tmp, /dev/shm or $home, and no process"
[ "$tests" -eq 0 ] && [ "$left" -eq 0 ]
INSIDE
status=$?
set -e
exit "$status"
