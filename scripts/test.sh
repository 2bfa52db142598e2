#!/usr/bin/env bash
# Builds and runs every test. Each stage is a script in scripts/test.d, run in name order.
# `test.sh STAGE...` runs only the stages named (without their number: unit, tsan-jvm, bench...).
source "$(dirname "$0")/lib.sh"

stages=()
for name in "$@"; do
  matches=("$ROOT"/scripts/test.d/[0-9][0-9]-"$name".sh)
  if [ ! -f "${matches[0]}" ]; then
    echo "no stage $name; the stages: $(cd "$ROOT/scripts/test.d" && ls ./*.sh | sed -E 's|^\./[0-9]+-||; s|\.sh$||' | tr '\n' ' ')" >&2
    exit 2
  fi
  stages+=("${matches[0]}")
done
[ ${#stages[@]} -gt 0 ] || stages=("$ROOT"/scripts/test.d/*.sh)

"$ROOT/scripts/install-deps.sh"

mkdir -p "$ROOT/build"
: >"$RESULTS_FILE"
export RESULTS_FILE

status=0
for stage in "${stages[@]}"; do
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
