#!/usr/bin/env bash
# Reading families and a ration with its family snapshot into records, beside
# Node's JSON.parse of the same bytes. Not a test: it prints, it asserts nothing.
#   scripts/bench-client.sh [FAMILIES]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BENCH_BUILD_DIR:-$here/build-bench}"

"$here/scripts/deps.sh" >/dev/null
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_client >/dev/null
echo "machine: $(nproc) cores, $(uname -m); node $(node --version)"
"$build/tests/bench/client/bench_client" "${1:-10000}"
