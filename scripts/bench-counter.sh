#!/usr/bin/env bash
# The counter's path at 10,000 families and 120 rations of 10,000 families
# each, in a 1280 x 800 window: prints the figures (never compared to a goal
# here).
#   card-enter-to-page-drawn-ms       Enter on the card typed into the search field to the family page drawn
#   deliver-enter-to-print-job-ms     the confirming Enter to the receipt's job handed to the print system
#                                     (only with a queue: run as root, a private CUPS queue is started)
#   deliver-enter-to-page-drawn-ms    the same Enter to the page drawn with the ration received
#   dashboard-refresh-ms              the dashboard's refresh after that delivery
#   *-longest-ui-stretch-ms           longest time the user-interface thread did not return to its event loop
. "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
bench_build bench_counter
export QT_QUICK_BACKEND=software
export QT_QPA_PLATFORM="offscreen:configfile=$here/tests/screens/subscriber_details/screen-1280x800.json"
bash "$here/tests/printing/with-cups-queue.sh" "$build/tests/bench/counter/bench_counter"
