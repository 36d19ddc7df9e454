# Cross build for the 32-bit ARM hard-float target with Debian's
# arm-linux-gnueabihf compiler and multi-arch :armhf development packages.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake ...
#
# Programs (code generators, pkg-config, node) come from the build machine;
# libraries, headers and CMake packages from the armhf side. Tests run under
# qemu-arm.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(QUENDRIX_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${QUENDRIX_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUENDRIX_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${QUENDRIX_CROSS_TRIPLET})

# The armhf packages live beside the build machine's own, in
# /usr/lib/arm-linux-gnueabihf (found through CMAKE_LIBRARY_ARCHITECTURE) and
# the shared /usr/include; the cross C library lives in /usr/arm-linux-gnueabihf.
set(CMAKE_FIND_ROOT_PATH /usr/${QUENDRIX_CROSS_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for armhf only. A build folder may put its own .pc files
# first through PKG_CONFIG_PATH.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${QUENDRIX_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)

# The emulator runs without -L /usr/arm-linux-gnueabihf, so programs load
# the system's libc6:armhf through its own loader. With -L they would get the
# cross toolchain's loader beside a C library of another version, and every
# program that starts a thread would crash.
find_program(QUENDRIX_QEMU_ARM qemu-arm)
if(NOT QUENDRIX_QEMU_ARM)
  message(FATAL_ERROR "qemu-arm not found (Debian package qemu-user): the tests run under it")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUENDRIX_QEMU_ARM})
