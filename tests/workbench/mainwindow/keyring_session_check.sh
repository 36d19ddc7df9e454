#!/usr/bin/env bash
# keyring_session_check.sh: keyring_session.sh gives its program a Secret
# Service, hands back the program's exit status and, once it ends, leaves
# nothing: its temporary home (keyrings, runtime folder) is gone and so are
# the session's bus and keyring daemon. It runs here with a temporary folder
# of this test's own (TMPDIR), which must be empty afterwards. Exits 77
# (skipped) where keyring_session.sh says it cannot run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
pids=$tmp.pids
trap 'rm -rf "$tmp" "$pids" "$pids.socket"' EXIT
fail() {
  echo "keyring_session_check: $*" >&2
  exit 1
}

# The program notes the keyring daemon's and the bus's process numbers, as
# the bus tells them, and the bus's socket; it ends with a status of its own.
status=0
TMPDIR=$tmp bash "$here/keyring_session.sh" bash -c '
  owner() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.GetConnectionUnixProcessID "string:$1" | sed -n "s/^ *uint32 //p"
  }
  { owner org.freedesktop.secrets; owner org.freedesktop.DBus; } >"$1"
  socket=${DBUS_SESSION_BUS_ADDRESS#unix:path=}
  echo "${socket%%,*}" >"$1.socket"
  exit 3' _ "$pids" || status=$?
[ "$status" = 77 ] && exit 77
[ "$status" = 3 ] || fail "the program's status 3 came back as $status"
mapfile -t daemons <"$pids"
[ "${#daemons[@]}" = 2 ] || fail "the program did not find the keyring daemon and the bus: ${daemons[*]}"

left=$(find "$tmp" -mindepth 1)
[ -z "$left" ] || fail "left behind in its temporary folder:
$left"
for pid in "${daemons[@]}"; do
  # Ended, or ending: the session's bus is stopped as the session ends.
  for _ in $(seq 1 100); do
    state=$(ps -o stat= -p "$pid" 2>/dev/null) || break
    [[ $state == Z* ]] && break
    sleep 0.1
  done
  if state=$(ps -o stat= -p "$pid" 2>/dev/null) && [[ $state != Z* ]]; then
    fail "still running 10 s after the session: $(ps -o pid=,args= -p "$pid")"
  fi
done
# A bus on a socket file (not an abstract one) removes it as it ends.
socket=$(cat "$pids.socket")
if [[ $socket == /* ]] && [ -e "$socket" ]; then
  fail "the session's bus socket $socket is left"
fi
echo "keyring_session_check: the program found the Secret Service, its status came back, and nothing is left"
