#!/usr/bin/env bash
# The change record's cost on the built-in backend: prints the figures.
#   what it adds to a delivery merge of one family (a new record, a changed
#   one), to a stock adjustment written and to an import of 5,000 families (goal: a merge at most 20 %
#   slower), and the check's time over 100,000 entries, in the server and as
#   sunbulon-server --check-changes (goal: 2 s at most); then the same on a
#   hosted project's database, its triggers on and off.
# BENCH_MERGES / BENCH_FAMILIES / BENCH_ENTRIES change the sizes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_audit sunbulon-server -j"$(nproc)" >/dev/null
echo "load before: $(uptime)"
"$build/tests/bench/audit/bench_audit" "$build/server/sunbulon-server"
echo "load after: $(uptime)"
# The same on a hosted project's database (PostgreSQL 15, the migrations
# applied), its triggers on and off.
echo "hosted project (PostgreSQL):"
"$here/tests/supabase/run-pgtap.sh" "$here/tests/bench/audit/bench_audit.sql" | grep -v '^#'
