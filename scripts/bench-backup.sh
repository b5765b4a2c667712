#!/usr/bin/env bash
# Backups at 10,000 families and 120 rations of 10,000 families (about
# 0.4 GB): prints the figures.
#   the time of a snapshot taken while a writer commits, the writer's longest
#   commit meanwhile (next to its longest without a snapshot), with both ways
#   of copying the live database; the backup file; its check; a restore.
#   scripts/bench-backup.sh [FAMILIES]   (10,000 unless given; BENCH_FAMILIES too)
# BENCH_RATIONS changes the number of rations; BENCH_DIR the disk used
# (about 1.5 GB free needed).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_backup -j"$(nproc)" >/dev/null
# The machine's load beside the figures: a busy disk or CPU shows in the stalls.
echo "load before: $(uptime)"
BENCH_FAMILIES="${1:-${BENCH_FAMILIES:-10000}}" "$build/tests/bench/backup/bench_backup"
echo "load after: $(uptime)"
