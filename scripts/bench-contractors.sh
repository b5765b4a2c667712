#!/usr/bin/env bash
# The contractors tab at 200 contractors over 10,000 families and 120 rations
# of 10,000 families: prints the figures (never compared to a goal here).
#   tab-first-list-ms                 tap on the tab to its first drawn list of cards
#   requests-*-emission               table requests per emission of the contractors' feed
#   dialog-open-ms                    deliver button of a contractor of 100 families to the drawn dialog
#   dialog-ration-chosen-to-drawn-ms  choosing the newest ration to the drawn panels of his families
#   *-longest-ui-stretch-ms           longest time the user-interface thread did not return to its event loop
#   scripts/bench-contractors.sh [FAMILIES]   (10,000 unless given)
. "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
bench_build bench_contractors
export BENCH_FAMILIES="${1:-10000}"
export QT_QUICK_BACKEND=software
"$build/tests/bench/contractors/bench_contractors"
