#!/usr/bin/env bash
# Builds and runs every test. Each stage is a script in scripts/test.d, run in name order.
source "$(dirname "$0")/lib.sh"
"$ROOT/scripts/install-deps.sh"

mkdir -p "$ROOT/build"
: >"$RESULTS_FILE"
export RESULTS_FILE

status=0
for stage in "$ROOT"/scripts/test.d/*.sh; do
  log "stage $(basename "$stage" .sh)"
  if ! bash "$stage"; then
    log "stage $(basename "$stage" .sh) FAILED"
    status=1
  fi
done

passed=0 failed=0
while read -r p f; do
  passed=$((passed + p)); failed=$((failed + f))
done <"$RESULTS_FILE"
if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
echo "tests: ${passed} passed, ${failed} failed"
exit "$status"
