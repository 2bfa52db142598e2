#!/usr/bin/env bash
# The C++ unit tests under ThreadSanitizer (report thread, event queue, store, throttling,
# collect pipeline all start threads of their own). tests/tsan.supp: the loader's own locking.
source "$(dirname "$0")/../lib.sh"
BUILD_TYPE=Debug configure_and_build "$ROOT/build/tsan" -DRISK_SANITIZE=thread -DRISK_BUILD_JVM_TESTS=OFF
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/tsan.supp ${TSAN_OPTIONS:-}" run_ctest "$ROOT/build/tsan"
