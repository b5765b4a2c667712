#!/usr/bin/env bash
# Archive tab at 10,000 families: prints the figures.
#   choosing a ration whose snapshot holds 10,000 families, with 10,000
#   delivery records, up to the drawn list (first choice, and with its
#   snapshots kept), the parts of a first choice, and one search keystroke
#   over the 10,000 results up to the next drawn frame.
#   scripts/bench-archive.sh [FAMILIES]   (10,000 unless given)
. "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
bench_build bench_archive
export BENCH_FAMILIES="${1:-10000}"
export QT_QUICK_BACKEND=software
"$build/tests/bench/archive/bench_archive"
