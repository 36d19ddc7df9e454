#!/usr/bin/env bash
# leaves_nothing_refusals.sh BUILD_DIR: scripts/test-leaves-nothing.sh fails
# with status 2 and says why when it cannot watch what it would report on:
# - a home whose overlay cannot mount (/proc/sys);
# - a build tree under /tmp, which the run's fresh /tmp hides;
# - options that select no test.
# Each case holds its one fault alone, wherever this checkout lies (under /tmp
# too), so no other refusal can come first: the cases get a build tree and a
# home of their own outside /tmp and /dev/shm (in BUILD_DIR where it lies
# outside them, else in /var/tmp). A case that cannot be set up is skipped
# saying why, and the test then exits 77 (skipped) once the others passed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
probe=leaves_nothing_probe
out=$(mktemp)
outside=""
tmpbuild=""
trap 'rm -rf "$out" ${outside:+"$outside"} ${tmpbuild:+"$tmpbuild"}' EXIT
skipped=()

fail() {
  echo "leaves_nothing_refusals: $*" >&2
  cat "$out" >&2
  exit 1
}
# refused WHY HOME BUILD [ctest options...]: the script ends with status 2
# and says WHY, and never that nothing is left.
refused() {
  local why=$1 home=$2 tree=$3 status=0
  shift 3
  HOME=$home bash "$root/scripts/test-leaves-nothing.sh" "$tree" "$@" >"$out" 2>&1 || status=$?
  [ "$status" = 2 ] || fail "status $status, not 2, for: $why"
  grep -qF "$why" "$out" || fail "no word of: $why"
  ! grep -q "nothing left" "$out" || fail "it said nothing was left, for: $why"
  echo "leaves_nothing_refusals: refused: $why"
}
# under DIR PLACE: DIR (resolved) lies in PLACE (resolved).
under() {
  local real
  real=$(cd "$2" && pwd -P)
  case "$(cd "$1" && pwd -P)/" in "$real"/*) return 0 ;; esac
  return 1
}
# A build tree holding one test, named PROBE.
probe_tree() {
  mkdir -p "$1"
  printf 'add_test(%s "/bin/true")\n' "$probe" >"$1/CTestTestfile.cmake"
}

for place in "$build" /var/tmp; do
  [ -d "$place" ] && [ -w "$place" ] || continue
  under "$place" /tmp || under "$place" /dev/shm && continue
  outside=$(mktemp -d "$place/leaves-nothing-refusals.XXXXXX") && break
done
if [ -z "$outside" ]; then
  echo "leaves_nothing_refusals: skipped: no writable place outside /tmp and /dev/shm (tried $build and /var/tmp)" >&2
  exit 77
fi
probe_tree "$outside/build"
mkdir "$outside/home"

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(--map-root-user)
if unshare "${as_root[@]}" --mount true 2>/dev/null; then
  refused "cannot put the home /proc/sys under an overlay" /proc/sys "$outside/build" -R "^$probe\$"
else
  skipped+=("the home's overlay: no mount namespace here")
fi

tmpbuild=$(mktemp -d /tmp/leaves-nothing-refusals.XXXXXX)
probe_tree "$tmpbuild"
refused "the build tree $(cd "$tmpbuild" && pwd -P) lies under /tmp" "$outside/home" "$tmpbuild" -R "^$probe\$"

refused "select no test" "$outside/home" "$outside/build" -R '^nomatch$'

if [ "${#skipped[@]}" -gt 0 ]; then
  printf 'leaves_nothing_refusals: skipped: %s\n' "${skipped[@]}" >&2
  exit 77
fi
echo "leaves_nothing_refusals: every case refused, saying why"
