#!/usr/bin/env bash
# The main job: builds the library, the reference risk server and the demo host, starts the
# server on loopback, lets the demo host ask for a device token, a situation report and a sealed
# snapshot, opens the snapshot with the server's tool, and stops the server.
# `run.sh bench` measures the cached token native against a trivial one instead.
# BUILD_TYPE (default RelWithDebInfo) chooses the build; another than the default builds in
# build/run-BUILD_TYPE.
# `--keep[=SECONDS]` keeps the server (and its risk console) up afterwards, 600 s by default.
mode=demo
keep=0
for arg in "$@"; do
  case "$arg" in
    bench|demo) mode="$arg" ;;
    --keep) keep=600 ;;
    --keep=*) keep="${arg#--keep=}" ;;
    *) echo "usage: run.sh [demo|bench] [--keep[=SECONDS]]" >&2; exit 2 ;;
  esac
done
[[ "$keep" =~ ^[0-9]+$ ]] || { echo "--keep takes whole seconds" >&2; exit 2; }
source "$(dirname "$0")/lib.sh"

# The demo host and the risk server are built in the test-enabled tree, so they need the same
# packages as the tests.
"$ROOT/scripts/install-deps.sh"

build_type="${BUILD_TYPE:-RelWithDebInfo}"
BUILD="$ROOT/build/run"
[ "$build_type" = RelWithDebInfo ] || BUILD="$ROOT/build/run-$build_type"
mkdir -p "$BUILD"
log "building the library, the risk server and the demo host in $BUILD ($build_type)"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE="$build_type" >"$BUILD.configure.log" 2>&1 \
  || { cat "$BUILD.configure.log"; exit 1; }
cmake --build "$BUILD" -j"$JOBS" --target risk_jni risk_server risk_demo >"$BUILD.build.log" 2>&1 \
  || { grep -E 'error|Error' -A3 "$BUILD.build.log" | head -n 80; exit 1; }

work="$BUILD/demo"
rm -rf "$work"
mkdir -p "$work"
export RISK_LOG_FILE="$work/risk.log"

trap stop_risk_server EXIT INT TERM
start_risk_server "$BUILD" "$work/server.out"
url="$risk_server_url"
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
# What a server team reads in a sealed snapshot, opened by the server's own tool.
snapshot_line="$(grep '^sealed snapshot (' "$work/demo.out")"
snapshot_text="$(sed -n 's/^sealed snapshot ([0-9]* characters, text "\([^"]*\)"): .*/\1/p' <<<"$snapshot_line")"
"$BUILD/tools/risk-server/risk-server" --open-snapshot "${snapshot_line##*: }" --app-key demo-app-key \
  --text "$snapshot_text" >"$work/snapshot.json"
echo "the server opens the sealed snapshot: $(grep -c '^  "' "$work/snapshot.json") members, among them ($work/snapshot.json):"
grep -E '^  "(devTag|K3000|K3002|K3211-s|user_channel)"' "$work/snapshot.json" | sed 's/^  /  /; s/,$//'
log "library log: $RISK_LOG_FILE"
echo "risk console: $url/console/"
if [ "$keep" -gt 0 ]; then
  log "keeping the risk server up for $keep s (Ctrl-C ends it)"
  sleep "$keep" & wait $! || true
fi
