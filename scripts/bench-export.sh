#!/usr/bin/env bash
# A ration's distribution exported at 10,000 families and 30 materials:
# prints the figures (never compared to a goal here).
#   export-*-ms                      the view-model's export, from the call to the file written
#                                    (the ration's snapshots, records and contractors read, the
#                                    table built, the file written); the second .xlsx finds the
#                                    snapshots kept
#   export-*-longest-ui-stretch-ms   longest time the user-interface thread did not return to its event loop
#   export-*-peak-rss-mb             the process's peak resident memory over that export
#   table-build-ms, write-*-ms       the parts alone
#   scripts/bench-export.sh [FAMILIES]   (10,000 unless given)
. "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
bench_build bench_export
export BENCH_FAMILIES="${1:-10000}"
"$build/tests/bench/export/bench_export"
