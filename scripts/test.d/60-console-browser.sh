#!/usr/bin/env bash
# The risk console in a real browser: the demo host talks to the reference server through the
# library (a token, then a situation report that carries it), and headless Chromium renders the
# console; the checks read the page after its script ran (the DOM), not the HTML the server sent.
source "$(dirname "$0")/../lib.sh"
ensure_packages chromium curl

tree="$ROOT/build/main"
work="$ROOT/build/console-browser"
rm -rf "$work"
mkdir -p "$work"
cmake -S "$ROOT" -B "$tree" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >"$tree.configure.log" 2>&1 \
  || { cat "$tree.configure.log"; echo "0 1" >>"$RESULTS_FILE"; exit 1; }
cmake --build "$tree" -j"$JOBS" --target risk_jni risk_server risk_demo >"$work/build.log" 2>&1 \
  || { grep -E 'error|Error' -A3 "$work/build.log" | head -n 80; echo "0 1" >>"$RESULTS_FILE"; exit 1; }

export RISK_LOG_FILE="$work/risk.log"
trap stop_risk_server EXIT INT TERM
start_risk_server "$tree" "$work/server.out" --database "$work/risk-server.db"
url="$risk_server_url"

passed=0 failed=0
check() { # check NAME COMMAND...
  local name="$1"; shift
  if "$@"; then
    passed=$((passed + 1)); echo "  ok: $name"
  else
    failed=$((failed + 1)); echo "  FAILED: $name" >&2
  fi
}
finish() {
  echo "$passed $failed" >>"$RESULTS_FILE"
  echo "console browser: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

if ! timeout 60 "$tree/tools/demo/risk-demo" "$url" "$work/data" >"$work/demo.out" 2>"$work/demo.err"; then
  tail -n 20 "$work/demo.err" >&2
  failed=1; finish; exit 1
fi
local_token="$(sed -n 's/^offline Local token ([0-9]* characters): //p' "$work/demo.out")"
device="$(curl -sf "$url/admin/requests" | python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["data"]["K58"])')"
reported="$(curl -sf "$url/admin/situations" | python3 -c 'import json,sys; print(json.load(sys.stdin)[-1].get("device", ""))')"
check "the library's report is tied to the demo's device" test -n "$device" -a "$reported" = "$device"
check "the host was handed the server's answer" grep -q "^the host was handed: .*\"device\":\"$device\"" "$work/demo.out"

browser=(chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --user-data-dir="$work/chromium-profile"
  --window-size=1280,1800 --hide-scrollbars --virtual-time-budget=15000)
[ "$(id -u)" -eq 0 ] && browser+=(--no-sandbox)
page="$url/console/#token=$local_token&appKey=demo-app-key"
timeout 120 "${browser[@]}" --dump-dom "$page" >"$work/console.html" 2>"$work/chromium.err" || true
timeout 120 "${browser[@]}" --screenshot="$work/console.png" "$page" >/dev/null 2>>"$work/chromium.err" || true

dom="$work/console.html"
check "the page rendered (the script ran)" grep -q 'id="status">updated' "$dom"
check "the devices table lists the demo's device" grep -q "class=\"device-link\">$device</a>" "$dom"
check "the fingerprint names a key" grep -q '<td>K58</td><td>installation identifier</td>' "$dom"
check "the event shows its meaning and text" grep -q '<td>3</td><td>the host reports a text</td><td>demo: checkout opened</td>' "$dom"
check "the report shows with the device" grep -q '<td>scene</td><td>scene</td><td>stored value</td><td class="value">checkout</td>' "$dom"
check "the Local token is decoded" grep -q 'app key demo-app-key, SDK v7_6_3r_6b0034a9, scheme gm, signature valid' "$dom"
check "the decoded token's keys have names" grep -q '<td>user_channel</td><td>call parameter channel</td>' "$dom"
check "a screenshot was taken" test -s "$work/console.png"
check "the server still serves" curl -sf -o /dev/null "$url/console/api/overview"
[ "$failed" -eq 0 ] || { echo "page: $dom; browser log: $work/chromium.err" >&2; }
finish
