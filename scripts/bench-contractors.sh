#!/usr/bin/env bash
# The contractors tab at 200 contractors over 10,000 families and 120 rations
# of 10,000 families: prints the figures (never compared to a goal here).
#   tab-first-list-ms                 tap on the tab to its first drawn list of cards
#   requests-*-emission               table requests per emission of the contractors' feed
#   dialog-open-ms                    deliver button of a contractor of 100 families to the drawn dialog
#   dialog-ration-chosen-to-drawn-ms  choosing the newest ration to the drawn panels of his families
#   *-longest-ui-stretch-ms           longest time the user-interface thread did not return to its event loop
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_contractors -j"$(nproc)" >/dev/null
bin="$build/tests/bench/contractors/bench_contractors"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software TZ=Asia/Baghdad \
  XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" SUNBULON_BACKEND_URL=
"$bin"
