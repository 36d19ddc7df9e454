#!/usr/bin/env bash
# with_free_port_check.sh WITH_FREE_PORT: the program run by with_free_port
# finds its port in the variable named, free to bind on the loopback; two
# programs running at once get two ports; the program's status comes back,
# and a TERM sent to with_free_port reaches the program.
set -euo pipefail
holder=$1
fail() {
  echo "with_free_port_check: $*" >&2
  exit 1
}
out=$(mktemp)
trap 'rm -f "$out"' EXIT

bindable='import os, socket; socket.socket().bind(("127.0.0.1", int(os.environ["PORT"]))); print(os.environ["PORT"])'
status=0
"$holder" PORT bash -c 'python3 -c "$1" >>"$2" && "$3" PORT python3 -c "$1" >>"$2" && exit 5' _ "$bindable" "$out" "$holder" ||
  status=$?
[ "$status" = 5 ] || fail "the program's status 5 came back as $status"
mapfile -t ports <"$out"
[ "${#ports[@]}" = 2 ] || fail "the ports were not both bindable: ${ports[*]:-none}"
[ "${ports[0]}" != "${ports[1]}" ] || fail "two programs running at once got the same port ${ports[0]}"

# The program says it is ready once its TERM trap is set.
: >"$out"
"$holder" PORT bash -c 'trap "exit 42" TERM; echo ready >"$1"; while :; do sleep 0.1; done' _ "$out" &
running=$!
for _ in $(seq 1 300); do
  [ -s "$out" ] && break
  sleep 0.1
done
[ -s "$out" ] || fail "the program did not start within 30 s"
kill -TERM "$running"
status=0
wait "$running" || status=$?
[ "$status" = 42 ] || fail "after a TERM the status was $status, not the program's 42"
echo "with_free_port_check: ports ${ports[0]} and ${ports[1]}, statuses and TERM passed"
