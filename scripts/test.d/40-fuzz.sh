#!/usr/bin/env bash
# Builds every libFuzzer target with clang-14 and runs each for a short, bounded time on its
# seed corpus (<folder>/fuzz/corpus/<fuzzer>/ or <folder>/fuzz/corpus/). Any crash, leak,
# sanitizer report or timeout fails the stage. FUZZ_SECONDS sets the time per fuzzer.
source "$(dirname "$0")/../lib.sh"
ensure_packages clang-14 libclang-rt-14-dev  # the fuzzer and sanitizer runtimes are only recommended

FUZZ_DIR="$ROOT/build/fuzz"
FUZZ_SECONDS="${FUZZ_SECONDS:-20}"
mkdir -p "$FUZZ_DIR"

# Only the fuzzers are built: the instrumented libraries cannot form the shipped library.
instrument="-fsanitize=fuzzer-no-link"
CC=clang-14 CXX=clang++-14 cmake -S "$ROOT" -B "$FUZZ_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRISK_BUILD_FUZZERS=ON -DRISK_BUILD_TESTS=OFF -DRISK_BUILD_JVM_TESTS=OFF \
  -DRISK_SANITIZE=address,undefined \
  -DCMAKE_C_FLAGS="$instrument" -DCMAKE_CXX_FLAGS="$instrument" \
  >"$FUZZ_DIR.configure.log" 2>&1 || { cat "$FUZZ_DIR.configure.log"; echo "0 1" >>"$RESULTS_FILE"; exit 1; }

# The project has fuzz targets: finding none means the configure step went wrong, not a pass.
manifest="$FUZZ_DIR/fuzzers.txt"
names=()
[ -f "$manifest" ] && mapfile -t names < <(cut -f1 "$manifest")
if [ ${#names[@]} -eq 0 ]; then
  log "no fuzz targets found in $manifest"
  echo "0 1" >>"$RESULTS_FILE"
  exit 1
fi
cmake --build "$FUZZ_DIR" -j"$JOBS" --target "${names[@]}" >"$FUZZ_DIR.build.log" 2>&1 \
  || { grep -E 'error|Error' -A3 "$FUZZ_DIR.build.log" | head -n 150; echo "0 1" >>"$RESULTS_FILE"; exit 1; }

passed=0 failed=0
while IFS=$'\t' read -r name binary folder; do
  seeds="$folder/fuzz/corpus/$name"
  [ -d "$seeds" ] || seeds="$folder/fuzz/corpus"
  work="$FUZZ_DIR/corpus/$name"
  artifacts="$FUZZ_DIR/artifacts"
  mkdir -p "$work" "$artifacts"
  corpora=("$work")
  [ -d "$seeds" ] && corpora+=("$seeds")
  log "fuzzing $name for ${FUZZ_SECONDS}s"
  # The outer timeout only guards against a fuzzer that ignores its own time limit.
  if timeout --kill-after=10 $((FUZZ_SECONDS + 60)) "$binary" -max_total_time="$FUZZ_SECONDS" \
      -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 -artifact_prefix="$artifacts/$name-" \
      "${corpora[@]}" >"$FUZZ_DIR/$name.log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    log "fuzzer $name FAILED (log: $FUZZ_DIR/$name.log)"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$FUZZ_DIR/$name.log" | head -n 20 >&2 || true
  fi
done <"$manifest"

echo "$passed $failed" >>"$RESULTS_FILE"
log "fuzzers: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
