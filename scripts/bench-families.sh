#!/usr/bin/env bash
# Families tab and family-list PDF at 10,000 families: prints the figures.
#   time from the tab's creation to the first drawn list, one search keystroke,
#   one change of the feed from its frame to the list model's row signal,
#   and the time and peak memory of building the PDF.
#   scripts/bench-families.sh [FAMILIES]   (10,000 unless given)
. "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
bench_build bench_families
export BENCH_FAMILIES="${1:-10000}"
bin="$build/tests/screens/subscribers/bench_families"
echo "== PDF of the family list"
/usr/bin/time -f "process-peak-rss-mb %M" "$bin" --pdf 2>&1 | awk '/process-peak-rss-mb/ {printf "process-peak-rss-mb %.1f\n", $2/1024; next} {print}'
echo "== families tab"
"$bin" --screen
