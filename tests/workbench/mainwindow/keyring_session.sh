#!/usr/bin/env bash
# keyring_session.sh PROGRAM ARGS...: runs a test program in a D-Bus session
# of its own with a headless gnome-keyring-daemon (a throw-away keyring in a
# temporary home), so that a Secret Service answers. Exits 77 (skipped) with
# the reason when those programs are missing.
set -euo pipefail
for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null; then
    echo "keyring_session: $tool is not installed; the keyring road is not tested here" >&2
    exit 77
  fi
done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QUENDRIX_KEYRING_SESSION=1
# Not exec: the folder goes when this script ends. The daemon runs in the
# foreground as a child of the session's shell, which waits for its Secret
# Service on the bus before the program starts and for its end (it writes
# its keyring as it goes) before the session and the folder go.
status=0
dbus-run-session -- bash -c '
  printf "throw-away" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
  daemon=$!
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
          string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
    if ! kill -0 "$daemon" 2>/dev/null; then
      echo "keyring_session: gnome-keyring-daemon did not start" >&2
      exit 77
    fi
    sleep 0.1
  done
  status=0
  "$@" || status=$?
  kill "$daemon" 2>/dev/null || true
  wait "$daemon" || true
  exit "$status"' _ "$@" || status=$?
exit "$status"
