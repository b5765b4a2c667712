#!/usr/bin/env bash
# Start-up time: from the moment the process is launched to its first frame on
# screen, on the built-in backend with a warm disk, in two folders: a fresh
# one, and one whose database holds the demo agent with FAMILIES families
# (100,000: a 322 MB file). Prints each run, the median and the machine's load.
#   fresh folder               the first start (the database made) apart, then the runs
#   after an unclean shutdown  the first start on the big database, left by a
#                              killed server with its log: the whole file checked
#   after a clean shutdown     the runs that follow, each closed cleanly
# Not a test: it prints, it asserts nothing.
#   scripts/bench-startup.sh [FAMILIES] [RUNS]
# BUILD_DIR=... uses another build; APP=... and SERVER=... other binaries.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
app="${APP:-$build/app/sunbulon}"
server="${SERVER:-$build/server/sunbulon-server}"
families="${1:-100000}"
runs="${2:-7}"
for bin in "$app" "$server"; do
  [ -x "$bin" ] || { echo "no binary at $bin: run scripts/build.sh first" >&2; exit 1; }
done

if [ "${SUNBULON_BENCH_INNER:-}" != 1 ] && [ -z "${DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  # A real X server (virtual) so that the first frame is really drawn.
  SUNBULON_BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 480x820x24" "$0" "$@"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" SUNBULON_BACKEND_URL=

measure() {
  local launched out frame
  launched=$(date +%s%3N)
  out=$(SUNBULON_DATA_DIR="$1" "$app" --bench-startup 2>/dev/null)
  frame=$(sed -n 's/^first-frame-epoch-ms //p' <<<"$out")
  echo $((frame - launched))
}

series() {
  local r=()
  for _ in $(seq "$runs"); do r+=("$(measure "$1")"); done
  echo "${r[*]}   median $(printf '%s\n' "${r[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}') ms"
}

load() { echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"; }

echo "process start -> first frame (ms), $runs runs each; $(nproc) cores"
first=$(measure "$work/fresh")
echo "fresh folder: first start $first ms, then: $(series "$work/fresh")   ($(load))"

# The demo agent, made by the server, which is then killed as a crash would
# (its log still beside the file).
big="$work/big"
mkdir -p "$big"
"$server" --database "$big/sunbulon.sqlite" --data-dir "$big" --demo-families "$families" --port 0 \
  --no-daily-snapshots >"$work/server.out" 2>&1 &
pid=$!
until [ "$(wc -l <"$work/server.out")" -ge 2 ]; do
  kill -0 "$pid" 2>/dev/null || { cat "$work/server.out" >&2; exit 1; }
  sleep 0.2
done
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
size=$(du -m "$big/sunbulon.sqlite" | cut -f1)
wal=$(du -m "$big/sunbulon.sqlite-wal" 2>/dev/null | cut -f1 || echo 0)
cat "$big/sunbulon.sqlite" "$big/sunbulon.sqlite-wal" >/dev/null 2>&1 || true # a warm disk
echo "database of $families families: $size MB (and a log of $wal MB left by the killed server)"
echo "  after an unclean shutdown: $(measure "$big") ms   ($(load))"
echo "  after a clean shutdown: $(series "$big")   ($(load))"
echo "  database now $(du -m "$big/sunbulon.sqlite" | cut -f1) MB"
