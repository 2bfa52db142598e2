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

# A fleet made by the real library, 17 devices of three apps on several Android versions: rooted,
# emulated, debugged, with a finding that came later, failing and clean. The failing ones run
# alone, as the server's misbehaviour is queued for the next exchange.
fleet() { # fleet NAME APP PROFILE SDK
  mkdir -p "$work/fleet/$1"
  RISK_SYSTEM_PROPERTIES="$work/fleet/$1/system.properties" timeout 60 "$tree/tools/demo/risk-demo" "$url" "$work/fleet/$1" \
    riskdemo.Fleet "$2" "$3" "$4" >"$work/fleet/$1.out" 2>"$work/fleet/$1.err"
}
field() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" "$work/fleet/$1.out"; }
curl -sf -X POST "$url/admin/behave?mode=empty_token&times=1" >/dev/null
fleet failing app-c failing 30
curl -sf -X POST "$url/admin/behave?mode=close&times=1" >/dev/null
fleet closing app-b clean 30
pids=()
for device_args in "rooted app-a rooted 30" "emulated-b app-b emulated 28" "emulated-c app-c emulated 23" "debugged app-a debugged 33" \
    "later app-b later 29" "clean-a app-a clean 23" "clean-b app-b clean 30" "clean-c app-c clean 26" \
    "emulated-a app-a emulated 31" "debugged-c app-c debugged 24" "clean-a2 app-a clean 34" "clean-b2 app-b clean 21" \
    "clean-c2 app-c clean 29" "later-c app-c later 33" "clean-b3 app-b clean 25"; do
  # shellcheck disable=SC2086
  fleet $device_args & pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done
rooted="$(field rooted device)"
check "the fleet's devices were made" test -n "$rooted" -a -n "$(field later token)" -a -n "$(field clean-c device)"
check "the failing device ended with -1007" test "$(field failing code)" = "-1007"
check "the closed exchange was sent again and got its token" test "$(field closing code)" = "0"

browser=(chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --user-data-dir="$work/chromium-profile"
  --window-size=1280,1800 --hide-scrollbars --virtual-time-budget=15000)
[ "$(id -u)" -eq 0 ] && browser+=(--no-sandbox)
page="$url/console/#device=$device&token=$local_token&appKey=demo-app-key"
timeout 120 "${browser[@]}" --dump-dom "$page" >"$work/console.html" 2>"$work/chromium.err" || true
timeout 120 "${browser[@]}" --screenshot="$work/console.png" "$page" >/dev/null 2>>"$work/chromium.err" || true

render() { # render NAME HASH: the page's DOM after its script ran, in $work/NAME.html
  timeout 120 "${browser[@]}" --dump-dom "$url/console/#$2" >"$work/$1.html" 2>>"$work/chromium.err" || true
}
# The cells of each row of a table of a rendered page, tab-separated, one row a line (header first).
rows() { # rows NAME TABLE_ID
  python3 - "$work/$1.html" "$2" <<'PY'
import html.parser, sys
class Rows(html.parser.HTMLParser):
    def __init__(self, wanted):
        super().__init__(); self.wanted = wanted; self.depth = 0; self.rows = []; self.cell = None
    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "table" and (self.depth or attrs.get("id") == self.wanted): self.depth += 1
        elif self.depth and tag == "tr": self.rows.append([]); self.classes = attrs.get("class", "")
        elif self.depth and tag in ("td", "th"): self.cell = ""
    def handle_endtag(self, tag):
        if tag == "table" and self.depth: self.depth -= 1
        elif self.depth and tag in ("td", "th") and self.cell is not None: self.rows[-1].append(self.cell.strip()); self.cell = None
        elif self.depth and tag == "tr" and "selected" in self.classes: self.rows[-1].append("(selected)")
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
parser = Rows(sys.argv[2]); parser.feed(open(sys.argv[1], encoding="utf-8").read())
for row in parser.rows: print("\t".join(row))
PY
}
quote() { python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$1"; }

render default ""
first="$(rows default devices | sed -n 2p)"
check "the rooted device is first, with the finding that decided it" \
  test "$(cut -f1 <<<"$first")" = "$rooted" -a -n "$(grep -F 'hidden root: a root-hiding module is at work' <<<"$first")"
check "risk codes carry their names in the device list" grep -qF "K136 risk code: rooted" <<<"$first"
check "the empty tokens count as -1007, the closed connection as the server's own" \
  test "$(rows default failures | grep -c '^-1007	kTokenEmpty	.*	1$')" = 1 -a "$(rows default failures | grep -c '^-1001')" = 0 \
  -a "$(rows default server-actions | grep -c '^close	.*	1$')" = 1
check "the time axis names its bucket and zone" grep -q 'time axis: buckets of [0-9.]* \(s\|min\|h\) from .* times in ' "$work/default.html"

render token "q=$(quote "$(field later token)")"
check "searching by a server token finds its device alone" \
  test "$(rows token devices | sed 1d | cut -f1)" = "$(field later device)"
render local "q=$(quote "$(field debugged local)")"
check "searching by a Local token finds its device alone" \
  test "$(rows local devices | sed 1d | cut -f1)" = "$(field debugged device)"
render user "q=acct-emulated-app-c"
check "searching by a user_ value finds its device" test "$(rows user devices | sed 1d | cut -f1)" = "$(field emulated-c device)"

render medium "verdict=medium"
curl -sf "$url/console/api/export?format=csv&verdict=medium" | sed 1d | cut -d, -f1 | tr -d '\r' >"$work/medium.csv"
rows medium devices | sed 1d | cut -f1 >"$work/medium.rows"
check "a filter and its export give the same rows" test -s "$work/medium.rows" -a "$(cat "$work/medium.rows")" = "$(cat "$work/medium.csv")"
check "opening a device from a filtered list keeps the filter" grep -q 'href="#verdict=medium&amp;device=' "$work/medium.html"
render app "app=app-a"
check "the app page shows the app's devices alone" \
  test "$(rows app devices | sed 1d | cut -f5 | sort -u)" = "app-a" -a -n "$(grep -o 'id="app-section">' "$work/app.html")"

selected="device=$rooted"
render device "$selected"
timeout 120 "${browser[@]}" --screenshot="$work/device.png" "$url/console/#$selected" >/dev/null 2>>"$work/chromium.err" || true
check "the selected device is shown, its row marked" \
  test -n "$(grep -F "<code id=\"device-id\">$rooted</code>" "$work/device.html")" -a -n "$(rows device devices | grep -F "$rooted" | grep -F '(selected)')"
check "the device's verdict and its reasons are shown" grep -qF "hidden root: a root-hiding module is at work" "$work/device.html"
check "millisecond fields are shown as dates" test -n "$(rows device device-fingerprint | grep -E '^K451	.*	[0-9]{13} \([0-9]{4}-[0-9]{2}-[0-9]{2} ')"
check "a screenshot of the selected device was taken" test -s "$work/device.png"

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
