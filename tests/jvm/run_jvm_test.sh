#!/usr/bin/env bash
# Runs one JUnit class in a JVM of its own with checked JNI, in a fresh work directory.
# Usage: run_jvm_test.sh JAVA CLASSPATH LIBRARY WORKDIR CLASS
# The test fails on a failing JUnit run and on any JNI warning in the output.
set -uo pipefail
java="$1" classpath="$2" library="$3" work="$4" class="$5"

rm -rf "$work"
mkdir -p "$work/data"
export RISK_LOG_FILE="$work/risk.log"
export RISK_SYSTEM_PROPERTIES="$work/system.properties"
: >"$RISK_LOG_FILE"
: >"$RISK_SYSTEM_PROPERTIES"

# RISK_JVM_PRELOAD: libraries the JVM needs first (sanitizer runtimes), given to the JVM alone.
preload=()
if [ -n "${RISK_JVM_PRELOAD:-}" ]; then preload=(env "LD_PRELOAD=$RISK_JVM_PRELOAD"); fi

"${preload[@]}" "$java" -Xcheck:jni ${RISK_JVM_OPTIONS:-} \
  -Drisk.library="$library" \
  -Drisk.data.dir="$work/data" \
  -Drisk.host.store="$work/host-stores.properties" \
  -Drisk.work.dir="$work" \
  -cp "$classpath" org.junit.runner.JUnitCore "$class" >"$work/output.txt" 2>&1
status=$?
cat "$work/output.txt"

if grep -En 'WARNING in native method|WARNING: JNI|FATAL ERROR in native method' "$work/output.txt" >/dev/null; then
  echo "FAILED: JNI warnings in the output of $class" >&2
  status=1
fi
if grep -En 'ERROR: (AddressSanitizer|LeakSanitizer)|WARNING: ThreadSanitizer|runtime error:' "$work/output.txt" >/dev/null; then
  echo "FAILED: sanitizer report in the output of $class" >&2
  status=1
fi
exit "$status"
