#!/usr/bin/env bash
# The main job: builds the library, the reference risk server and the demo host, starts the
# server on loopback, lets the demo host ask for a device token, and stops the server.
# `run.sh bench` measures the cached token native against a trivial one instead.
mode="${1:-demo}"
source "$(dirname "$0")/lib.sh"

# The demo host and the risk server are built in the test-enabled tree, so they need the same
# packages as the tests.
"$ROOT/scripts/install-deps.sh"

BUILD="$ROOT/build/run"
mkdir -p "$BUILD"
log "building the library, the risk server and the demo host in $BUILD"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$BUILD.configure.log" 2>&1 \
  || { cat "$BUILD.configure.log"; exit 1; }
cmake --build "$BUILD" -j"$JOBS" --target risk_jni risk_server risk_demo >"$BUILD.build.log" 2>&1 \
  || { grep -E 'error|Error' -A3 "$BUILD.build.log" | head -n 80; exit 1; }

work="$BUILD/demo"
rm -rf "$work"
mkdir -p "$work"
export RISK_LOG_FILE="$work/risk.log"

server_pid=""
stop_server() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT INT TERM

"$BUILD/tools/risk-server/risk-server" --port 0 >"$work/server.out" 2>&1 &
server_pid=$!
url=""
for _ in $(seq 1 100); do
  url="$(sed -n 's/^risk-server listening on //p' "$work/server.out")"
  [ -n "$url" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "the risk server did not start:" >&2
  cat "$work/server.out" >&2
  exit 1
fi
log "risk server at $url"

status=0
if [ "$mode" = bench ]; then
  timeout 300 "$BUILD/tools/demo/risk-demo" "$url" "$work/data" riskdemo.TokenBench 2>"$work/demo.err" || status=$?
  exit "$status"
fi
timeout 60 "$BUILD/tools/demo/risk-demo" "$url" "$work/data" >"$work/demo.out" 2>"$work/demo.err" || status=$?
cat "$work/demo.out"
if [ "$status" -ne 0 ]; then
  echo "the demo host failed ($status):" >&2
  tail -n 20 "$work/demo.err" >&2
  exit "$status"
fi

# What a server team sees in a Local token of an offline device.
local_token="$(sed -n 's/^offline Local token ([0-9]* characters): //p' "$work/demo.out")"
"$BUILD/tools/risk-server/risk-server" --decode-local "$local_token" --app-key demo-app-key >"$work/local-token.json"
echo "the server decodes the Local token: $(grep -o '"keyCount":[0-9]*' "$work/local-token.json" | cut -d: -f2) keys," \
  "signature valid $(grep -o '"signValid":[a-z]*' "$work/local-token.json" | cut -d: -f2) ($work/local-token.json)"
log "library log: $RISK_LOG_FILE"
