#!/usr/bin/env bash
# Delivery receipt: building and saving one 80 mm receipt PDF (goal <= 100 ms);
# prints the first of a run and the median and slowest of 30 for 3, 10 and 30
# materials.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_receipt -j"$(nproc)" >/dev/null
bin="$build/tests/bench/receipt/bench_receipt"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen TZ=Asia/Baghdad XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data"
"$bin"
