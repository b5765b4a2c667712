#!/usr/bin/env bash
# The home tab following the counter at 10,000 families and 120 rations of
# 10,000-family snapshots: one delivery merged by a second computer, to the
# figures reloaded and drawn, with the longest stretch the UI thread stayed
# busy. Not a test: it prints, it asserts nothing.
#   scripts/bench-dashboard-live.sh [RUNS]
. "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
bench_build bench_dashboard_live
"$build/tests/bench/dashboard_live/bench_dashboard_live" "${1:-10}"
