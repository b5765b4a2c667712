#!/usr/bin/env bash
# Reading the change record: one page of get_change_history over an agent's
# 100,000 entries (the whole record, a page halfway, a family, a ration, a
# search by name, a day with no entry) on the built-in backend and on a
# hosted project's database, and what naming each entry's family and ration
# adds to writing it there. Prints the figures.
# BENCH_ENTRIES / BENCH_FAMILIES change the built-in backend's sizes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_history -j"${BENCH_JOBS:-3}" >/dev/null
echo "load before: $(uptime)"
"$build/tests/bench/history/bench_history"
echo "hosted project (PostgreSQL):"
"$here/tests/supabase/run-pgtap.sh" "$here/tests/bench/history/bench_history.sql" | grep -v '^#'
echo "load after: $(uptime)"
