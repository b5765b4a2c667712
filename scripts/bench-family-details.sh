#!/usr/bin/env bash
# One family's page at 120 rations of 10,000 families each: prints the
# figures (never compared to a goal here).
#   naive-open-ms            every ration read with both snapshots, and the family's records
#   page-load-ms             the page's own reading: the rations with their materials only
#   ratio-naive-over-page    how many times the page's reading is faster
#   screen-push-ms           the push itself: the page made, before its first turn of the event loop
#   screen-open-ms           push of the real screen to its drawn ration lists
#   *-longest-ui-stretch-ms  longest time the user-interface thread did not return to its event loop
#   *-ended-at-ms            when that stretch ended, from the push
#   *-cpu-ms                 of that stretch, the time the thread was on a processor
#                            (the rest it waited for one, or for the painter's helper threads)
#   idle-redraw-longest-ui-stretch-ms  the same with the home screen redrawn and nothing else: the floor
#   select-ms                tap on a ready ration to its drawn quantities
#   scripts/bench-family-details.sh [FAMILIES]   (10,000 unless given; BENCH_NAIVE_ROUNDS=0 leaves the naive reading out)
. "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
bench_build bench_family_details
export BENCH_FAMILIES="${1:-10000}"
export QT_QUICK_BACKEND=software
"$build/tests/bench/family_details/bench_family_details"
