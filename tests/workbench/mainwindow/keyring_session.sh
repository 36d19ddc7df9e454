#!/usr/bin/env bash
# keyring_session.sh PROGRAM ARGS...: runs a test program in a D-Bus session
# of its own with a headless gnome-keyring-daemon (a throw-away keyring in a
# temporary home), so that a Secret Service answers. Exits 77 (skipped) with
# the reason when those programs are missing.
set -euo pipefail
for tool in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null; then
    echo "keyring_session: $tool is not installed; the keyring road is not tested here" >&2
    exit 77
  fi
done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QUENDRIX_KEYRING_SESSION=1
exec dbus-run-session -- bash -c '
  printf "throw-away" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || {
    echo "keyring_session: gnome-keyring-daemon did not start" >&2; exit 77; }
  exec "$@"' _ "$@"
