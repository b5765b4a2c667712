#!/usr/bin/env bash
# Rations record and ration details at 120 rations of 10,000 families each:
# prints the figures (never compared to a goal here).
#   list-open-ms                 push of the record screen to its first drawn frame
#   details-*-ms                 tap on a card to the drawn details (the summary counts every family)
#   *-longest-ui-stretch-ms      longest time the user-interface thread did not return to its event loop
#   families-list-*-ms           tap on the summary's first line to its dialog listing every family
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_rations -j"$(nproc)" >/dev/null
bin="$build/tests/bench/rations/bench_rations"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software TZ=Asia/Baghdad \
  XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" SUNBULON_BACKEND_URL=
"$bin"
