#!/usr/bin/env bash
# The main build: C++ unit tests and JVM tests.
source "$(dirname "$0")/../lib.sh"
configure_and_build "$ROOT/build/main"
run_ctest "$ROOT/build/main"
