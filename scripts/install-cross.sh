#!/usr/bin/env bash
# The arm64 cross compiler, qemu-user and the arm64 -dev packages (multiarch).
source "$(dirname "$0")/lib.sh"
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  log "adding the arm64 architecture"
  dpkg --add-architecture arm64
  apt-get update -qq >/dev/null
fi
ensure_packages g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user-static \
  libc6:arm64 libstdc++6:arm64 zlib1g-dev:arm64 libminizip-dev:arm64 libprotobuf-c-dev:arm64 \
  uuid-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64 libssl-dev:arm64
