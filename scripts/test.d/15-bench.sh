#!/usr/bin/env bash
# Every benchmark built as the README builds it (native x86-64, Release) and started once for the
# shortest time that shows it still runs: a benchmark that stops compiling or running fails here.
# The figures printed mean nothing (a shared machine, tiny runs); the README's come from full runs.
source "$(dirname "$0")/../lib.sh"
out="$ROOT/build/bench-smoke"
mkdir -p "$out"
passed=0 failed=0
status=0

# run_bench NAME COMMAND...: one start, its output kept in build/bench-smoke/NAME.txt.
run_bench() {
  local name="$1"; shift
  if timeout 300 "$@" >"$out/$name.txt" 2>&1; then
    passed=$((passed + 1))
  else
    echo "FAIL: benchmark $name ($*), last lines of $out/$name.txt:"
    tail -n 20 "$out/$name.txt"
    failed=$((failed + 1)); status=1
  fi
}

# The C++ benchmarks: the README's tree, without the tests.
bench="$ROOT/build/bench"
if BUILD_TYPE=Release configure_and_build "$bench" -DRISK_BUILD_BENCHMARKS=ON \
    -DRISK_BUILD_TESTS=OFF -DRISK_BUILD_JVM_TESTS=OFF; then
  mapfile -t programs < <(find "$bench" -name '*_bench' -type f -executable | sort)
  [ ${#programs[@]} -gt 0 ] || { echo "FAIL: no benchmark was built in $bench"; failed=$((failed + 1)); status=1; }
  for program in "${programs[@]}"; do
    # Google Benchmark's shortest run (a program with a loop of its own ignores it); the watches'
    # share of a core is measured over one second instead of a minute.
    RISK_BENCH_WATCH_SECONDS=1 run_bench "$(basename "$program")" "$program" --benchmark_min_time=0.001
  done
else
  echo "FAIL: the benchmarks do not build"; failed=$((failed + 1)); status=1
fi

# The JVM benchmarks: the README's tree with the Java test host, the risk server and the demo.
jvm="$ROOT/build/bench-jvm"
if BUILD_TYPE=Release BUILD_TARGETS="risk_jni jvm_classes risk_server risk_demo" configure_and_build "$jvm"; then
  library="$(find "$jvm/lib" -name 'libRAVoroRovo-*.so' | head -n1)"
  run_bench StartSequenceBench "$JAVA_HOME/bin/java" -cp "$jvm/tests/jvm/classes" \
    risk.jvm.checks.StartSequenceBench "$library" 1
  trap stop_risk_server EXIT
  if start_risk_server "$jvm" "$out/risk-server.out"; then
    rm -rf "$out/token-bench" && mkdir -p "$out/token-bench"
    RISK_LOG_FILE="$out/token-bench/risk.log" run_bench TokenBench "$jvm/tools/demo/risk-demo" "$risk_server_url" "$out/token-bench" riskdemo.TokenBench
    stop_risk_server
  else
    failed=$((failed + 1)); status=1
  fi
else
  echo "FAIL: the JVM benchmarks do not build"; failed=$((failed + 1)); status=1
fi

echo "benchmarks started: $passed ran, $failed failed (outputs in $out)"
echo "$passed $failed" >>"$RESULTS_FILE"
exit "$status"
