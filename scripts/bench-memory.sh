#!/usr/bin/env bash
# The application's resident memory with the demo agent of FAMILIES families
# (three rations with their family snapshots and delivery records): after
# sign-in, with the home tab drawn, the families tab, every tab, and after
# recording a ration. Each line: resident (anonymous, file-backed), what
# malloc holds in use, resident once malloc gave back its free memory.
# Not a test: it prints, it asserts nothing.
#   scripts/bench-memory.sh [FAMILIES]   (10,000 unless given)
. "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
bench_build bench_memory
export QT_QUICK_BACKEND=software
"$build/tests/bench/memory/bench_memory" "${1:-10000}"
