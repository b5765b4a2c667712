#!/usr/bin/env bash
# The home tab following the counter at 10,000 families (or FAMILIES) and 120 rations of
# 10,000-family snapshots: one delivery merged by a second computer, to the
# figures reloaded and drawn, with the longest stretch the UI thread stayed
# busy. Not a test: it prints, it asserts nothing.
#   scripts/bench-dashboard-live.sh [FAMILIES] [RUNS]   (10,000 families and 10 runs unless given)
. "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
bench_build bench_dashboard_live
export BENCH_FAMILIES="${1:-10000}"
"$build/tests/bench/dashboard_live/bench_dashboard_live" "${2:-10}"
