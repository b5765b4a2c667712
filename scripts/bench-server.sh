#!/usr/bin/env bash
# Benchmarks sunbulon-server on demo data (10,000 families by default) and
# prints its figures beside two peers rendering the same rows as JSON:
# PostgreSQL 15 (json_agg through libpq on loopback, a temporary cluster) and
# raw SQLite. Not a test: it prints, it asserts nothing.
#   scripts/bench-server.sh [FAMILIES]
# SERVER=... measures that binary instead of building one in build-bench.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
families="${1:-10000}"
build="${BENCH_BUILD_DIR:-$here/build-bench}"

server="${SERVER:-}"
if [ -z "$server" ]; then
  "$here/scripts/deps.sh" >/dev/null
  mkdir -p "$build"
  if ! { cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build "$build" --target sunbulon-server; } >"$build/bench-build.log" 2>&1; then
    cat "$build/bench-build.log"; exit 1
  fi
  server="$build/server/sunbulon-server"
fi

work="$(mktemp -d /tmp/sunbulon-bench.XXXXXX)"
chmod 755 "$work"
pgbin="$(ls -d /usr/lib/postgresql/15/bin)"
pg_as=()
if [ "$(id -u)" = 0 ]; then pg_as=(runuser -u postgres --); fi

cleanup() {
  if [ -f "$work/pg/postmaster.pid" ]; then
    "${pg_as[@]}" "$pgbin/pg_ctl" -D "$work/pg" -m fast stop >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cc -O2 -o "$work/peers" "$here/tests/bench/server/peers.c" -I"$(pg_config --includedir)" -lpq -lsqlite3

# A temporary PostgreSQL cluster on a free loopback port (as user postgres when run as root).
mkdir -p "$work/pg" "$work/pgsock"
if [ "$(id -u)" = 0 ]; then chown postgres "$work/pg" "$work/pgsock"; fi
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
"${pg_as[@]}" "$pgbin/initdb" -D "$work/pg" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >/dev/null
"${pg_as[@]}" "$pgbin/pg_ctl" -D "$work/pg" -l "$work/pg/server.log" -w \
  -o "-p $port -k $work/pgsock -c listen_addresses=127.0.0.1" start >/dev/null
conninfo="host=127.0.0.1 port=$port user=postgres dbname=postgres"

echo "machine: $(nproc) cores, $(uname -m), load average $(cut -d" " -f1-3 /proc/loadavg); node $(node --version); $("$pgbin/postgres" --version)"
node "$here/tests/bench/server/bench.mjs" "$server" "$work/peers" "$conninfo" "$work" "$families"
