#!/usr/bin/env bash
# test-armhf.sh [BUILD_DIR]: the suite built for the 32-bit ARM hard-float
# target and tested under qemu-arm (default folder: build-armhf/).
#
# 1. Installs what is missing: the armhf architecture, Debian's cross compiler,
#    qemu-user and the :armhf development packages of the libraries.
# 2. Builds the tree without the GUI and runs every test under qemu-arm.
#    Tests that start one of our programs as a child need the kernel to hand
#    ARM programs to qemu-arm: a binfmt handler registered in a private user
#    and mount namespace for the test run, nothing machine-wide. Where the
#    namespace is refused, those tests (see quendrix_tests_start_programs) are
#    left out and the script says so.
# 3. Compiles the libraries and programs once more for the ARMv6 core with
#    VFPv2 (link only: Debian's armhf libraries need ARMv7, so these programs
#    cannot run here), and fails on atomics that core lacks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-armhf}
triplet=arm-linux-gnueabihf

SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
apt_get() {
  # Another apt run on the machine may hold the lock for a while.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 "$@"
}

install_packages() {
  local packages=(
    g++-$triplet qemu-user
    libxml2-dev:armhf libboost-thread-dev:armhf libboost-system-dev:armhf
    libboost-date-time-dev:armhf libusb-1.0-0-dev:armhf libssl-dev:armhf
    libgtest-dev:armhf libgmock-dev:armhf qtbase5-dev:armhf libubsan1:armhf
    # libftdi1-dev is not multi-arch: the library alone, found through the
    # pkg-config shim below (its header comes with the build machine's
    # libftdi1-dev, which scripts/setup.sh installs).
    libftdi1-2:armhf
  )
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "armhf: installing ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx armhf || $SUDO dpkg --add-architecture armhf
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# libftdi1.pc for the armhf library: a folder with the library under its
# link name, first on PKG_CONFIG_PATH.
write_ftdi_shim() {
  local shim=$1/pkgconfig
  mkdir -p "$shim"
  ln -sf "/usr/lib/$triplet/libftdi1.so.2" "$shim/libftdi1.so"
  cat >"$shim/libftdi1.pc" <<EOF
libdir=$shim
includedir=/usr/include/libftdi1

Name: libftdi1
Description: libftdi1 for armhf (the library of libftdi1-2:armhf)
Version: $(dpkg-query -W -f='${Version}' libftdi1-2:armhf | sed 's/-.*//')
Requires: libusb-1.0
Libs: -L\${libdir} -lftdi1
Cflags: -I\${includedir}
EOF
  export PKG_CONFIG_PATH=$shim
}

configure() {
  local build
  mkdir -p "$1"
  build=$(cd "$1" && pwd); shift
  write_ftdi_shim "$build"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-armhf.cmake" \
    -DBUILD_GUI=OFF -DBUILD_BENCH=OFF "$@" >/dev/null
}

# The kernel's ELF header check for 32-bit little-endian ARM programs
# (executables and position-independent ones), handed to qemu-arm.
arm_elf_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x28\x00'
arm_elf_mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
with_arm_binfmt() {
  unshare --user --map-root-user --mount -- bash -c '
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc &&
      printf "%s" "$1" >/proc/sys/fs/binfmt_misc/register || exit 125
    shift
    exec "$@"' _ ":qemu-arm:M::$arm_elf_magic:$arm_elf_mask:$(command -v qemu-arm):" "$@"
}

run_tests() {
  # A few tests bound a peer's answer by tens of milliseconds, which an
  # emulated program on a busy machine may miss now and then: such a test gets
  # up to three runs here (the x86-64 trees run every test once).
  local build=$1 ctest=(ctest --output-on-failure -j "$(nproc)" --timeout 600 --repeat until-pass:3)
  # The probe runs one of our ARM programs directly, as a test's child would.
  if with_arm_binfmt "$build/bin/test_qdxerrors" >/dev/null 2>&1; then
    (cd "$build" && with_arm_binfmt "${ctest[@]}")
  else
    local skip
    skip=$(cat "$build/tests-starting-programs.txt")
    echo "armhf: no private binfmt handler here (user namespace or binfmt_misc mount refused);"
    echo "armhf: leaving out the tests that start our programs: ${skip:-none}"
    [ -z "$skip" ] || ctest+=(-E "$skip")
    (cd "$build" && "${ctest[@]}")
  fi
}

# Libraries and programs that import libatomic's helpers: operations the
# ARMv6 core cannot do by itself (64-bit atomics, for one). The linker lets
# them through, so look at what each file imports.
check_atomic_helpers() {
  local file found=0
  for file in "$1"/lib/*.so "$1"/bin/*; do
    [ -f "$file" ] || continue
    if $triplet-nm -D --undefined-only "$file" | grep -q ' __atomic_'; then
      echo "ARMv6: ${file#"$1"/} needs atomics the core lacks:"
      $triplet-nm -D --undefined-only "$file" | grep ' __atomic_'
      found=1
    fi
  done
  return $found
}

phase() { echo "== $1 (after ${SECONDS}s)"; }

install_packages

phase "armhf tree (UndefinedBehaviorSanitizer, qemu-arm)"
# ARM state (-marm) as on the ARMv6 target, which has no Thumb-2; the
# sanitizer runtime also needs it. AddressSanitizer stays on x86-64: under
# qemu its leak checker cannot work and addresses above 3 GiB break it.
ubsan="-marm -fsanitize=undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
configure "$dir" -DCMAKE_C_FLAGS="$ubsan" -DCMAKE_CXX_FLAGS="$ubsan" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=undefined -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=undefined
cmake --build "$dir" -j "$(nproc)"
phase "armhf tests"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
run_tests "$dir"

phase "ARMv6 with VFPv2 (compile and link only)"
# -marm: Thumb-1 has no hard-float calling convention.
configure "$dir/armv6" -DBUILD_TESTING=OFF \
  -DCMAKE_C_FLAGS="-march=armv6+fp -mfpu=vfp -marm" -DCMAKE_CXX_FLAGS="-march=armv6+fp -mfpu=vfp -marm"
cmake --build "$dir/armv6" -j "$(nproc)"
check_atomic_helpers "$dir/armv6"
phase "armhf stage done"
