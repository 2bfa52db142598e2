#!/bin/sh
# The demo twice against one server kept up between the runs, each with a data directory of its
# own and without RISK_LOG_FILE: both runs must pass. Usage: run_twice_test.sh SERVER DEMO WORK
server="$1" demo="$2" work="$3"
rm -rf "$work" && mkdir -p "$work" || exit 1
unset RISK_LOG_FILE
"$server" --port 0 >"$work/server.out" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT
url=""
for _ in $(seq 1 100); do
  url="$(sed -n 's/^risk-server listening on //p' "$work/server.out")"
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "the risk server did not start:"; cat "$work/server.out"; exit 1; }
failed=0
for run in 1 2; do
  if timeout 60 "$demo" "$url" "$work/data-$run" >"$work/demo-$run.out" 2>"$work/demo-$run.err" \
      && grep -q '^second call: the same token, from the cache (server requests of this run: 1)$' "$work/demo-$run.out" \
      && [ -s "$work/data-$run/risk.log" ]; then
    echo "run $run passed"
  else
    echo "run $run failed:"; cat "$work/demo-$run.out"; tail -n 20 "$work/demo-$run.err"
    failed=1
  fi
done
exit "$failed"
