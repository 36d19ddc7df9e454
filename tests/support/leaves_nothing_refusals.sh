#!/usr/bin/env bash
# leaves_nothing_refusals.sh BUILD_DIR: scripts/test-leaves-nothing.sh fails
# and says why when it cannot watch what it would report on: a home whose
# overlay cannot mount (/proc/sys), and a build tree under /tmp, which the
# run's fresh /tmp hides. Exits 77 (skipped) where namespaces are not at hand.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(--map-root-user)
unshare "${as_root[@]}" --mount true 2>/dev/null || { echo "leaves_nothing_refusals: no mount namespace here" >&2; exit 77; }
out=$(mktemp)
tmpbuild=$(mktemp -d)
trap 'rm -rf "$out" "$tmpbuild"' EXIT
fail() {
  echo "leaves_nothing_refusals: $*" >&2
  cat "$out" >&2
  exit 1
}
# refused WHY HOME BUILD: the script ends with status 2 and says WHY, and
# never that nothing is left.
refused() {
  local why=$1 status=0
  HOME=$2 bash "$root/scripts/test-leaves-nothing.sh" "$3" -R '^with_free_port_' >"$out" 2>&1 || status=$?
  [ "$status" = 2 ] || fail "status $status, not 2, for: $why"
  grep -q "$why" "$out" || fail "no word of: $why"
  ! grep -q "nothing left" "$out" || fail "it said nothing was left"
}
refused "cannot put the home /proc/sys under an overlay" /proc/sys "$build"
printf 'add_test(t "/bin/true")\n' >"$tmpbuild/CTestTestfile.cmake"
refused "the build tree $(cd "$tmpbuild" && pwd -P) lies under /tmp" "$HOME" "$tmpbuild"
echo "leaves_nothing_refusals: both refused, saying why"
