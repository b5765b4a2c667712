#!/usr/bin/env bash
# Start-up time: from the moment the process is launched to its first frame on
# screen, on the built-in backend with a warm disk. Prints each run and the median.
# Usage: scripts/bench-startup.sh [runs]   (BUILD_DIR=... to use another build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
app="$build/app/sunbulon"
runs="${1:-7}"
[ -x "$app" ] || { echo "no application at $app: run scripts/build.sh first" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SUNBULON_DATA_DIR="$work/data" XDG_CONFIG_HOME="$work/config" SUNBULON_BACKEND_URL=

measure() {
  local launched out frame
  launched=$(date +%s%3N)
  out=$("$app" --bench-startup 2>/dev/null)
  frame=$(sed -n 's/^first-frame-epoch-ms //p' <<<"$out")
  echo $((frame - launched))
}

inner() {
  measure >/dev/null   # warm-up: creates the database and warms the disk cache
  for _ in $(seq "$runs"); do measure; done
}

if [ "${SUNBULON_BENCH_INNER:-}" = 1 ]; then
  inner
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  # A real X server (virtual) so that the first frame is really drawn.
  results=$(SUNBULON_BENCH_INNER=1 xvfb-run -a -s "-screen 0 480x820x24" "$0" "$runs")
else
  results=$(inner)
fi

echo "process start -> first frame (ms), $runs runs:"
echo "$results" | tr '\n' ' '; echo
echo "median: $(echo "$results" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}') ms"
