#!/usr/bin/env bash
# The reference server's store against PostgreSQL: a throwaway cluster on loopback (Debian's
# postgresql), the server's StoreTest pointed at it. Where the cluster cannot start, the stage says
# why and is skipped; StoreTest's SQLite cases run in the main stage anyway.
source "$(dirname "$0")/../lib.sh"
ensure_packages postgresql libpostgresql-jdbc-java

skip() { echo "server on PostgreSQL: skipped: $*"; exit 0; }
tree="$ROOT/build/main"
cmake -S "$ROOT" -B "$tree" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >"$tree.configure.log" 2>&1 \
  || { cat "$tree.configure.log"; echo "0 1" >>"$RESULTS_FILE"; exit 1; }
cmake --build "$tree" -j"$JOBS" --target risk_server_tests >"$tree.server-tests.log" 2>&1 \
  || { grep -E 'error|Error' -A3 "$tree.server-tests.log" | head -n 80; echo "0 1" >>"$RESULTS_FILE"; exit 1; }

bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
[ -x "$bin/initdb" ] || skip "no PostgreSQL server binaries under /usr/lib/postgresql"
work="$(mktemp -d /tmp/risk-postgres.XXXXXX)"
as=()
if [ "$(id -u)" -eq 0 ]; then
  # The server refuses to run as root.
  id postgres >/dev/null 2>&1 || skip "no postgres user to run the server as"
  chown postgres "$work"
  as=(runuser -u postgres --)
fi
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
stop() {
  "${as[@]}" "$bin/pg_ctl" -D "$work/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop EXIT INT TERM
"${as[@]}" "$bin/initdb" -D "$work/data" -A trust -U risk >"$work/initdb.log" 2>&1 \
  || skip "initdb failed: $(tail -n 1 "$work/initdb.log")"
"${as[@]}" "$bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w -t 30 \
  -o "-c listen_addresses=127.0.0.1 -p $port -k $work -c fsync=off" start >/dev/null 2>&1 \
  || skip "the cluster did not start: $(tail -n 1 "$work/server.log" 2>/dev/null)"
"${as[@]}" "$bin/createdb" -h 127.0.0.1 -p "$port" -U risk risk || skip "createdb failed"
echo "PostgreSQL on 127.0.0.1:$port"
RISK_SERVER_POSTGRES="jdbc:postgresql://127.0.0.1:$port/risk?user=risk" run_ctest "$tree" -R '^server\.StoreTest$'
