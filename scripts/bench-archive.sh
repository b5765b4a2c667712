#!/usr/bin/env bash
# Archive tab at 10,000 families: prints the figures.
#   choosing a ration whose snapshot holds 10,000 families, with 10,000
#   delivery records, up to the drawn list (first choice, and with its
#   snapshots kept), the parts of a first choice, and one search keystroke
#   over the 10,000 results up to the next drawn frame.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_archive -j"$(nproc)" >/dev/null
bin="$build/tests/bench/archive/bench_archive"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software TZ=Asia/Baghdad XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data"
"$bin"
