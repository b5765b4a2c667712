#!/usr/bin/env bash
# The distribution week at 10,000 families: prints the figures (never
# compared to a goal here).
#   sheet-*                            the signature sheet of 10,000 families x 30 materials as a PDF:
#                                      time, pages, bands, its peak memory beyond what the process held
#   procedure-* / decode-ms            get_ration_outstanding alone (10,000 families, 10,000 records)
#   open-list-first-drawn-ms           push of "من لم يستلم بعد" to its first frame drawn with rows
#   open-list-longest-ui-stretch-ms    longest time the user-interface thread did not return to its event loop
. "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
# Three jobs at most: the machine is shared.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_outstanding -j3 >/dev/null
export QT_QUICK_BACKEND=software
"$build/tests/bench/outstanding/bench_outstanding"
