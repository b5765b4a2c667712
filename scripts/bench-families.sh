#!/usr/bin/env bash
# Families tab and family-list PDF at 10,000 families: prints the figures.
#   time from the tab's creation to the first drawn list, one search keystroke,
#   one change of the feed from its frame to the list model's row signal,
#   and the time and peak memory of building the PDF.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_families -j"$(nproc)" >/dev/null
bin="$build/tests/ui/families/bench_families"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen TZ=Asia/Baghdad XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data"
echo "== PDF of the family list"
/usr/bin/time -f "process-peak-rss-mb %M" "$bin" --pdf 2>&1 | awk '/process-peak-rss-mb/ {printf "process-peak-rss-mb %.1f\n", $2/1024; next} {print}'
echo "== families tab"
"$bin" --screen
