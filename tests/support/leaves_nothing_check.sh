#!/usr/bin/env bash
# leaves_nothing_check.sh BUILD_DIR refusals|leftovers: scripts/test-leaves-nothing.sh
# on build trees of one probe test each.
#
# refusals: it fails with status 2 and says why when it cannot watch what it
# would report on:
# - a home whose overlay cannot mount (/proc/sys);
# - a build tree under /tmp, which the run's fresh /tmp hides;
# - options that select no test.
# leftovers: it lists what a run leaves and fails with status 1:
# - a node client's home in the temporary folder, with its certificate store
#   (opcua-client-XXXXXX/node-opcua-default-nodejs/PKI), made by mktemp while
#   the caller's TMPDIR names a folder elsewhere;
# and reports nothing left, with status 0, for a run that leaves nothing.
#
# Each case holds its one fault alone, wherever this checkout lies (under /tmp
# too), so no other refusal can come first: the cases get a build tree and a
# home of their own outside /tmp and /dev/shm (in BUILD_DIR where it lies
# outside them, else in /var/tmp). A case that cannot be set up is skipped
# saying why, and the test then exits 77 (skipped) once the others passed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
part=$2
probe=leaves_nothing_probe
out=$(mktemp)
outside=""
tmpbuild=""
trap 'rm -rf "$out" ${outside:+"$outside"} ${tmpbuild:+"$tmpbuild"}' EXIT
skipped=()

fail() {
  echo "leaves_nothing_check: $*" >&2
  cat "$out" >&2
  exit 1
}
# check STATUS HOME BUILD [ctest options...]: runs the script; its status
# must be STATUS.
check() {
  local expected=$1 home=$2 tree=$3 status=0
  shift 3
  HOME=$home bash "$root/scripts/test-leaves-nothing.sh" "$tree" "$@" >"$out" 2>&1 || status=$?
  [ "$status" = "$expected" ] || fail "status $status, not $expected"
}
# refused WHY HOME BUILD [ctest options...]: the script ends with status 2
# and says WHY, and never that nothing is left.
refused() {
  local why=$1
  shift
  check 2 "$@"
  grep -qF "$why" "$out" || fail "no word of: $why"
  ! grep -q "nothing left" "$out" || fail "it said nothing was left, for: $why"
  echo "leaves_nothing_check: refused: $why"
}
# under DIR PLACE: DIR (resolved) lies in PLACE (resolved).
under() {
  local real
  real=$(cd "$2" && pwd -P)
  case "$(cd "$1" && pwd -P)/" in "$real"/*) return 0 ;; esac
  return 1
}
# probe_tree DIR [COMMAND...]: a build tree holding one test, named PROBE,
# that runs COMMAND (/bin/true when none).
probe_tree() {
  local dir=$1
  shift
  mkdir -p "$dir"
  [ "$#" -gt 0 ] || set -- /bin/true
  printf 'add_test(%s' "$probe" >"$dir/CTestTestfile.cmake"
  printf ' "%s"' "$@" >>"$dir/CTestTestfile.cmake"
  printf ')\n' >>"$dir/CTestTestfile.cmake"
}

for place in "$build" /var/tmp; do
  [ -d "$place" ] && [ -w "$place" ] || continue
  under "$place" /tmp || under "$place" /dev/shm && continue
  outside=$(mktemp -d "$place/leaves-nothing-check.XXXXXX") && break
done
if [ -z "$outside" ]; then
  echo "leaves_nothing_check: skipped: no writable place outside /tmp and /dev/shm (tried $build and /var/tmp)" >&2
  exit 77
fi
mkdir "$outside/home"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(--map-root-user)
namespaces=yes
unshare "${as_root[@]}" --mount true 2>/dev/null || namespaces=""

case "$part" in
refusals)
  probe_tree "$outside/build"
  if [ -n "$namespaces" ]; then
    refused "cannot put the home /proc/sys under an overlay" /proc/sys "$outside/build" -R "^$probe\$"
  else
    skipped+=("the home's overlay: no mount namespace here")
  fi

  tmpbuild=$(mktemp -d /tmp/leaves-nothing-check.XXXXXX)
  probe_tree "$tmpbuild"
  refused "the build tree $(cd "$tmpbuild" && pwd -P) lies under /tmp" "$outside/home" "$tmpbuild" -R "^$probe\$"

  refused "select no test" "$outside/home" "$outside/build" -R '^nomatch$'
  ;;
leftovers)
  if [ -z "$namespaces" ]; then
    echo "leaves_nothing_check: skipped: no mount namespace here" >&2
    exit 77
  fi
  # The caller's temporary folder, which the run must not use.
  mkdir "$outside/tmp"
  cat >"$outside/plant.sh" <<'PLANT'
home=$(mktemp -d "${TMPDIR:-/tmp}/opcua-client-XXXXXX")
mkdir -p "$home/node-opcua-default-nodejs/PKI"
PLANT
  probe_tree "$outside/planted" /bin/bash "$outside/plant.sh"
  TMPDIR=$outside/tmp check 1 "$outside/home" "$outside/planted"
  grep -Eq '^left behind: /tmp/opcua-client-[A-Za-z0-9]{6}/node-opcua-default-nodejs$' "$out" ||
    fail "the client home left in /tmp is not listed"
  ! grep -q "nothing left" "$out" || fail "it said nothing was left beside a client home"
  [ -z "$(ls -A "$outside/tmp")" ] || fail "the run used the caller's TMPDIR: $(ls -A "$outside/tmp")"
  echo "leaves_nothing_check: listed: a node client's home left in /tmp"

  probe_tree "$outside/clean"
  TMPDIR=$outside/tmp check 0 "$outside/home" "$outside/clean"
  grep -qxF "nothing left in /tmp, /dev/shm or $(cd "$outside/home" && pwd -P), and no process" "$out" ||
    fail "a run that leaves nothing is not said to"
  echo "leaves_nothing_check: nothing left, said so"
  ;;
*)
  echo "usage: leaves_nothing_check.sh BUILD_DIR refusals|leftovers" >&2
  exit 2
  ;;
esac

if [ "${#skipped[@]}" -gt 0 ]; then
  printf 'leaves_nothing_check: skipped: %s\n' "${skipped[@]}" >&2
  exit 77
fi
echo "leaves_nothing_check: every case passed"
