#!/usr/bin/env bash
# Installs what building and testing need (Debian packages), idempotently.
source "$(dirname "$0")/lib.sh"

# The library's build and runtime dependencies.
ensure_packages build-essential cmake pkg-config git \
  zlib1g-dev libminizip-dev libprotobuf-c-dev protobuf-c-compiler uuid-dev nlohmann-json3-dev \
  openjdk-17-jdk-headless
# Tests, the reference server and the demo host (never linked into the library).
ensure_packages libgtest-dev libgmock-dev libbenchmark-dev libssl-dev python3 \
  junit4 libhamcrest-java protobuf-compiler libprotobuf-java libbcprov-java iproute2 proguard
# The reference server's databases: SQLite by default, PostgreSQL by option (and for its tests).
ensure_packages libxerial-sqlite-jdbc-java libpostgresql-jdbc-java postgresql
# The checks' tests attach Debian's debugger to a running JVM, as an injector would.
ensure_packages gdb
# The risk console's browser test: headless Chromium, and curl to read the server's JSON.
ensure_packages chromium curl
upgrade_zlib
