#!/usr/bin/env bash
# fresh-debian.sh: the README's two commands on a fresh Debian 12.
#
# Builds a minimal Debian 12 root with debootstrap, clones this repository
# (its committed HEAD) into it and runs there as root, the way a new user on a
# fresh machine would, in the README's order: `bash scripts/run.sh` (without a
# display it ends with its offscreen smoke check), `bash scripts/test.sh`, then
# `bash scripts/run.sh` again. It says how long each took and how many build
# steps the second run command ran (0: it reused the tree as it was). Needs
# root and network access, and takes many minutes, so CI does not run it.
# Exits with the first failing command's status (0 when all three pass).
#
# The root is made in a new folder under /var/tmp and removed afterwards
# unless KEEP_ROOT=1. MIRROR chooses the Debian mirror.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mirror=${MIRROR:-http://deb.debian.org/debian}

# Second half, run in a private mount namespace: every mount made here
# (debootstrap's own and ours) vanishes with the namespace.
if [ "${1:-}" = --inside ]; then
  work=$2
  target=$work/root
  echo "== debootstrap bookworm into $target"
  debootstrap --variant=minbase bookworm "$target" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 30 "$work/debootstrap.log"; exit 1; }

  # The sources a Debian 12 installation has: updates and security as well.
  cat >"$target/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
  cp /etc/resolv.conf "$target/etc/resolv.conf"
  # debootstrap writes no /etc/hosts (the installer does): without it
  # "localhost" does not resolve.
  printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$target/etc/hosts"
  # Certificate authorities this machine added itself (a network proxy's,
  # say): the root trusts them too once Debian's ca-certificates is set up.
  if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    mkdir -p "$target/usr/local/share/ca-certificates"
    cp /usr/local/share/ca-certificates/*.crt "$target/usr/local/share/ca-certificates/"
  fi

  echo "== clone $(git -C "$root" rev-parse --short HEAD) into /root/quendrix"
  git clone -q --no-hardlinks "$root" "$target/root/quendrix"
  cat >"$target/root/run-tests.sh" <<'EOF'
cd /root/quendrix
set -o pipefail
status=0
report=()
# step NAME COMMAND...: runs a command, its output shown and kept in a log.
step() {
  local name=$1 start=$SECONDS rc=0; shift
  echo "== $name"
  "$@" 2>&1 | tee "/root/$name.log" || rc=$?
  report+=("$(printf '%-6s %5ds  status %d' "$name" $((SECONDS - start)) "$rc")")
  [ "$status" != 0 ] || status=$rc
}
step run-1 bash scripts/run.sh
step test bash scripts/test.sh
step run-2 bash scripts/run.sh
# Ninja writes one "[n/N]" line per build step it runs; CMake's check of its
# globbed folders runs every time and builds nothing.
rebuilt=$(grep '^\[[0-9]*/[0-9]*\]' /root/run-2.log | grep -cv 'Re-checking globbed directories' || true)
echo "== $(. /etc/os-release && echo "$PRETTY_NAME"), node $(node --version), npm $(npm --version)"
printf '%s\n' "${report[@]}"
echo "build steps run by the second run command: $rebuilt"
[ "$rebuilt" = 0 ] || [ "$status" != 0 ] || status=1
exit $status
EOF

  mount -t proc proc "$target/proc"
  mount -t sysfs sysfs "$target/sys"
  mount --rbind /dev "$target/dev"
  mount -t tmpfs tmpfs "$target/tmp"
  echo "== run.sh, test.sh and run.sh again inside the fresh root"
  exec chroot "$target" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash /root/run-tests.sh
fi

[ "$(id -u)" -eq 0 ] || { echo "fresh-debian: run as root" >&2; exit 2; }
if ! command -v debootstrap >/dev/null 2>&1; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
fi

work=$(mktemp -d /var/tmp/quendrix-fresh.XXXXXX)

cleanup() {
  # Nothing should be mounted below the folder any more; never delete
  # through a mount that is still there.
  if [ "${KEEP_ROOT:-0}" = 1 ] || findmnt -rn -o TARGET | grep -q "^$work/"; then
    echo "fresh-debian: root kept in $work/root"
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT

unshare --mount --propagation private -- bash "$0" --inside "$work"
