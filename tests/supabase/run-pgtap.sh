#!/usr/bin/env bash
# Runs pgTAP files against the project's migrations on a throw-away
# PostgreSQL 15 cluster: a fresh folder, a unix socket inside it, no TCP port.
# The cluster is stopped and the folder removed whatever happens.
#
#   run-pgtap.sh FILE.sql...
#
# Steps: initdb, start, create the database, load our stand-in for Supabase's
# auth schema (supabase/tests/support/auth_stand_in.sql), apply every migration of
# supabase/migrations in name order, each in one transaction as the
# non-superuser role postgres (as a hosted project does), then run each file
# as postgres, with psql variable scenarios_dir naming tests/scenarios (the
# tables both backends run). A file fails when psql stops on an error, when a test is
# "not ok", or when pgTAP's finish(true) reports a failure or a wrong plan.
# Works as root (the server then runs as the system user postgres) and as a
# normal user.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"

if [ $# -eq 0 ]; then
  echo "usage: $0 FILE.sql..." >&2
  exit 2
fi

pgbin=/usr/lib/postgresql/15/bin
if [ ! -x "$pgbin/initdb" ]; then
  pgbin="$(pg_config --bindir)"
fi

tmp="$(mktemp -d "${TMPDIR:-/tmp}/sunbulon-pg.XXXXXX")"
as_server=()
if [ "$(id -u)" = 0 ]; then
  chown postgres: "$tmp"
  as_server=(runuser -u postgres --)
fi

cleanup() {
  if [ -f "$tmp/data/postmaster.pid" ]; then
    "${as_server[@]}" "$pgbin/pg_ctl" -D "$tmp/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"${as_server[@]}" "$pgbin/initdb" -D "$tmp/data" -U supabase_admin -A trust \
  -E UTF8 --locale=C.UTF-8 --no-sync >"$tmp/initdb.log" 2>&1 \
  || { cat "$tmp/initdb.log" >&2; exit 1; }
"${as_server[@]}" "$pgbin/pg_ctl" -D "$tmp/data" -w -l "$tmp/server.log" \
  -o "-c listen_addresses='' -k $tmp -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
  start >/dev/null \
  || { cat "$tmp/server.log" >&2; exit 1; }

psql_as() { # ROLE ARGS...
  local role="$1"; shift
  PGOPTIONS='--client-min-messages=warning' \
    "$pgbin/psql" -h "$tmp" -U "$role" -X -q -v ON_ERROR_STOP=1 -P pager=off "$@"
}

psql_as supabase_admin -d postgres -c 'create database sunbulon'
psql_as supabase_admin -d sunbulon -1 -f "$root/supabase/tests/support/auth_stand_in.sql"
psql_as supabase_admin -d sunbulon -c 'create extension pgtap'

for migration in "$root"/supabase/migrations/*.sql; do
  if ! psql_as postgres -d sunbulon -1 -f "$migration" >"$tmp/migration.log" 2>&1; then
    echo "migration failed: $(basename "$migration")" >&2
    cat "$tmp/migration.log" >&2
    exit 1
  fi
done

status=0
for file in "$@"; do
  echo "# $(basename "$file")"
  out="$tmp/out.tap"
  if psql_as postgres -d sunbulon -t -A \
       -v scenarios_dir="$root/tests/scenarios" \
       -f "$file" >"$out" 2>&1; then
    rc=0
  else
    rc=$?
  fi
  cat "$out"
  if [ $rc -ne 0 ] || grep -q '^not ok' "$out"; then
    echo "FAILED: $(basename "$file")" >&2
    status=1
  fi
done
exit $status
