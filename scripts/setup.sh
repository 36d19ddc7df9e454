#!/usr/bin/env bash
# Installs what the suite needs on a Debian 12 machine. Idempotent: when
# everything is present it only checks and returns within seconds.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qtbase5-dev qtbase5-private-dev libqt5webkit5-dev libqt5svg5-dev qtkeychain-qt5-dev
  libboost-thread-dev libboost-system-dev libboost-date-time-dev
  libusb-1.0-0-dev libftdi1-dev libxml2-dev libxml2-utils libssl-dev openssl
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth python3-aiosmtpd python3-cryptography python3-crcmod
  # A D-Bus session (dbus-run-session) with a headless keyring daemon for the
  # keyring test; dbus-x11 is the session bus that needs no systemd.
  dbus-daemon dbus-x11 gnome-keyring
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js on these machines may come from another build that already carries
# npm (and conflicts with Debian's npm package): install only what is absent.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if ((${#missing[@]})); then
  # The package manager's own output (thousands of lines) goes to a log file,
  # named when something fails; the screen gets one line of what comes.
  log=${TMPDIR:-/tmp}/quendrix-setup-apt.$(id -u).log
  echo "setup: installing ${#missing[@]} Debian packages (a few minutes on a fresh machine): ${missing[*]}"
  echo "setup: the package manager's output goes to $log"
  SUDO=
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  if ! { $SUDO apt-get update -q &&
         DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"; } \
       >"$log" 2>&1; then
    echo "setup: the installation failed; its last lines (the whole output is in $log):" >&2
    tail -n 15 "$log" >&2
    exit 1
  fi
  echo "setup: installed"
fi

# npm packages for test peers and the workbench's web pages, pinned by their
# lock files.
root=$(cd "$(dirname "$0")/.." && pwd)
for dir in "$root"/tests/*/node "$root"/tests/*/*/node "$root"/workbench/resources/web; do
  [ -f "$dir/package.json" ] || continue
  if [ ! -d "$dir/node_modules" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules" ]; then
    echo "setup: npm packages in ${dir#$root/}"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error && touch node_modules)
  fi
done
