#!/usr/bin/env bash
# The JVM tests with the library built for ThreadSanitizer and GCC's TSan runtime preloaded into
# the JVM. Only the JVM's own races are suppressed (tests/jvm/tsan-jvm.supp).
source "$(dirname "$0")/../lib.sh"
dir="$ROOT/build/tsan-jvm"
# -O1 with line tables only, as in the other sanitizer trees; only the library and the Java test
# host are built.
cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DRISK_SANITIZE=thread \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1" \
  -DCMAKE_CXX_FLAGS=-Wno-error=maybe-uninitialized >"$dir.configure.log" 2>&1 \
  || { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j"$JOBS" --target risk_jni jvm_tests >"$dir.build.log" 2>&1 \
  || { grep -E 'error' -A3 "$dir.build.log" | head -n 80; exit 1; }

RISK_JVM_PRELOAD="$(gcc -print-file-name=libtsan.so)"
export RISK_JVM_PRELOAD
# The event list's one-shot flush thread is joined only when the list is destroyed, and the list
# lives as long as the process: that is by design, so thread leaks are not reported here (the
# C++ TSan tests, which destroy their lists, still report them).
export TSAN_OPTIONS="halt_on_error=0 report_signal_unsafe=0 report_thread_leaks=0 suppressions=$ROOT/tests/jvm/tsan-jvm.supp"
run_ctest "$dir" -L '^jvm$'
