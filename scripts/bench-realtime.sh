#!/usr/bin/env bash
# Realtime with many signed-in agents on sunbulon-server: the demo agent with
# FAMILIES families writes while AGENTS agents in all (the writer among them)
# each follow their own tables. Prints the time from sending a write to its
# change at the writer's client (p50, p99, max) and how many changes reached
# an agent they do not belong to, with the machine's load. Not a test: it
# prints, it asserts nothing.
#   scripts/bench-realtime.sh [FAMILIES] [AGENTS] [WRITES]   (10,000, 100, 500)
# SERVER=... measures that binary instead of building one in build-bench.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
families="${1:-10000}"
agents="${2:-100}"
writes="${3:-500}"
build="${BENCH_BUILD_DIR:-$here/build-bench}"
server="${SERVER:-}"
if [ -z "$server" ]; then
  "$here/scripts/deps.sh" >/dev/null
  mkdir -p "$build"
  if ! { cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build "$build" --target sunbulon-server; } >"$build/bench-build.log" 2>&1; then
    cat "$build/bench-build.log"; exit 1
  fi
  server="$build/server/sunbulon-server"
fi
work="$(mktemp -d /tmp/sunbulon-bench-realtime.XXXXXX)"
trap 'rm -rf "$work"' EXIT
echo "machine: $(nproc) cores, $(uname -m); node $(node --version)"
node "$here/tests/bench/server/realtime.mjs" "$server" "$work" "$families" "$agents" "$writes"
