#!/usr/bin/env bash
# Installs what building and testing need (Debian packages), idempotently.
source "$(dirname "$0")/lib.sh"

ensure_packages build-essential cmake pkg-config git \
  zlib1g-dev libminizip-dev libprotobuf-c-dev protobuf-c-compiler uuid-dev nlohmann-json3-dev \
  openjdk-17-jdk-headless libgtest-dev libgmock-dev libbenchmark-dev \
  junit4 libhamcrest-java
upgrade_zlib
