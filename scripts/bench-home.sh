#!/usr/bin/env bash
# The home tab at 10,000 families, 30 materials, a ration with a 10,000-family
# snapshot and 10,000 delivery records: the dashboard's load and the recording
# of a ration, each with its total time and the longest stretch the UI thread
# stayed busy. Not a test: it prints, it asserts nothing.
#   scripts/bench-home.sh [FAMILIES] [RUNS] [MATERIALS HANDED OVER PER RECORD]
. "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
bench_build bench_home
"$build/tests/bench/home/bench_home" "${1:-10000}" "${2:-5}" "${3:-30}"
