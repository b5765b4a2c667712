#!/usr/bin/env bash
# Delivery receipt: building and saving one 80 mm receipt PDF (goal <= 100 ms);
# prints the first of a run and the median and slowest of 30 for 3, 10 and 30
# materials.
. "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
bench_build bench_receipt
"$build/tests/bench/receipt/bench_receipt"
