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
  echo "setup: installing ${missing[*]}"
  SUDO=
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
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
