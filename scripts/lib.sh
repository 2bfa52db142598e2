# Shared helpers of the project's scripts. Source it; do not run it.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ARCH="$(dpkg --print-architecture)"
export JAVA_HOME="${JAVA_HOME:-$(sh "$ROOT/scripts/default-java-home.sh")}"
JOBS="${JOBS:-$(nproc)}"
RESULTS_FILE="${RESULTS_FILE:-${ROOT}/build/.test-results}"
# A stage run alone in a fresh clone writes its logs beside its tree.
mkdir -p "$ROOT/build"

log() { printf '==> %s\n' "$*" >&2; }

# Installs the Debian packages that are missing; silent when all are present.
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# zlib comes from the current Debian security release.
upgrade_zlib() {
  # Lists not refreshed for a day may not know the latest security release.
  local stamp="$ROOT/build/.package-lists-refreshed"
  if [ -z "$(find "$stamp" -mmin -1440 2>/dev/null)" ]; then
    if DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null 2>&1; then
      mkdir -p "$ROOT/build" && touch "$stamp"
    else
      log "could not refresh the package lists; zlib1g stays as installed"
    fi
  fi
  if apt list --upgradable 2>/dev/null | grep -q '^zlib1g/'; then
    log "upgrading zlib1g"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --only-upgrade zlib1g zlib1g-dev >/dev/null
  fi
}

# Configures (once) and builds a tree: configure_and_build DIR [cmake args...]; BUILD_TARGETS
# (space-separated) limits the build to those targets.
configure_and_build() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@" >"$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; return 1; }
  # shellcheck disable=SC2086
  cmake --build "$dir" -j"$JOBS" ${BUILD_TARGETS:+--target $BUILD_TARGETS} >"$dir.build.log" 2>&1 \
    || { grep -E 'error|Error' -A3 "$dir.build.log" | head -n 150; return 1; }
}

# Runs CTest in a tree and adds its counts to the totals: run_ctest DIR [ctest args...]
run_ctest() {
  local dir="$1"; shift
  local out rc=0
  out="$(mktemp)"
  (cd "$dir" && ctest --output-on-failure -j"$JOBS" --timeout 600 "$@") 2>&1 | tee "$out" || rc=$?
  local line total failed
  line="$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$out" | tail -n1 || true)"
  if [ -n "$line" ]; then
    failed="$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")"
    total="$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")"
    echo "$((total - failed)) $failed" >>"$RESULTS_FILE"
  elif [ "$rc" -ne 0 ]; then
    echo "0 1" >>"$RESULTS_FILE"
  fi
  rm -f "$out"
  return "$rc"
}

# Starts the reference risk server of a tree on a free loopback port:
# start_risk_server TREE OUTPUT_FILE [SERVER OPTIONS...]; sets risk_server_pid and risk_server_url.
start_risk_server() {
  local tree="$1" out="$2"
  shift 2
  "$tree/tools/risk-server/risk-server" --port 0 "$@" >"$out" 2>&1 &
  risk_server_pid=$!
  risk_server_url=""
  local _
  for _ in $(seq 1 100); do
    risk_server_url="$(sed -n 's/^risk-server listening on //p' "$out")"
    [ -n "$risk_server_url" ] && return 0
    kill -0 "$risk_server_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the risk server did not start:" >&2
  cat "$out" >&2
  return 1
}

stop_risk_server() {
  if [ -n "${risk_server_pid:-}" ] && kill -0 "$risk_server_pid" 2>/dev/null; then
    kill "$risk_server_pid" 2>/dev/null || true
    wait "$risk_server_pid" 2>/dev/null || true
  fi
}
