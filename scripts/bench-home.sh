#!/usr/bin/env bash
# The home tab at 10,000 families, 30 materials, a ration with a 10,000-family
# snapshot and 10,000 delivery records: the dashboard's load and the recording
# of a ration, each with its total time and the longest stretch the UI thread
# stayed busy. Not a test: it prints, it asserts nothing.
#   scripts/bench-home.sh [FAMILIES] [RUNS] [MATERIALS HANDED OVER PER RECORD]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_home -j"$(nproc)" >/dev/null
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen TZ=Asia/Baghdad XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data"
"$build/tests/bench/home/bench_home" "${1:-10000}" "${2:-5}" "${3:-30}"
