#!/usr/bin/env bash
# Cross build for arm64 with Debian's cross compiler; the C++ unit tests run under qemu-user.
source "$(dirname "$0")/../lib.sh"
"$ROOT/scripts/install-cross.sh"
configure_and_build "$ROOT/build/aarch64" \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/aarch64-linux-gnu.cmake" -DRISK_BUILD_JVM_TESTS=OFF
run_ctest "$ROOT/build/aarch64"
