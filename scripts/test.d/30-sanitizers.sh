#!/usr/bin/env bash
# The C++ unit tests and the JVM tests again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer; any report fails its test.
source "$(dirname "$0")/../lib.sh"
ensure_packages libasan8 libubsan1
dir="$ROOT/build/asan"
# -O1 with line tables only: the sanitizers' usual level, and quicker to build than the main tree.
# GCC's flow analysis gives false "maybe uninitialized" warnings on instrumented optimised code
# (std::regex, std::function); they stay warnings here and errors in the main build.
BUILD_TYPE=Debug configure_and_build "$dir" -DRISK_SANITIZE=address,undefined \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1" \
  -DCMAKE_CXX_FLAGS=-Wno-error=maybe-uninitialized

common="halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# Tests without a JVM: the sanitizers' defaults.
status=0
ASAN_OPTIONS="$common" run_ctest "$dir" -LE '^(jvm|host)$' || status=1

# With a JVM in the process: the JVM handles its own signals (it uses SIGSEGV for null checks
# and safepoints); libjvm's own leaks are suppressed, ours are still reported. LSan does not scan
# thread-local storage here: its tracer faults on the JVM's (only more leaks could be reported).
export ASAN_OPTIONS="$common:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:allow_user_segv_handler=1:malloc_context_size=8"
export LSAN_OPTIONS="suppressions=$ROOT/tests/jvm/lsan-jvm.supp:print_suppressions=0:use_tls=0"
RISK_JVM_PRELOAD="$(gcc -print-file-name=libasan.so):$(gcc -print-file-name=libubsan.so)"
export RISK_JVM_PRELOAD
run_ctest "$dir" -L '^(jvm|host)$' || status=1
exit "$status"
