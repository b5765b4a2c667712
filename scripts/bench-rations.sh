#!/usr/bin/env bash
# Rations record and ration details at 120 rations of 10,000 families each:
# prints the figures (never compared to a goal here).
#   list-open-ms                 push of the record screen to its first drawn frame
#   details-*-ms                 tap on a card to the drawn details (the summary counts every family)
#   *-longest-ui-stretch-ms      longest time the user-interface thread did not return to its event loop
#   families-list-*-ms           tap on the summary's first line to its dialog listing every family
#   scripts/bench-rations.sh [FAMILIES]   (10,000 unless given)
. "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
bench_build bench_rations
export BENCH_FAMILIES="${1:-10000}"
export QT_QUICK_BACKEND=software
"$build/tests/bench/rations/bench_rations"
