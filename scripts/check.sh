#!/usr/bin/env bash
# The quick checks of scripts/test.sh, for a developer before a commit: the
# format, qmllint's ratchet, and clang-tidy on the C++ files changed since
# BASE (default: the merge base with main, or HEAD~1 on main). Builds build/
# first (preset dev), as tidy needs the generated files.
#   scripts/check.sh [BASE]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
status=0
scripts/format-check.sh || status=1
[ -f build/CMakeCache.txt ] || cmake --preset dev >/dev/null
scripts/qmllint.sh "$here/build" || status=1
cmake --build build -j"$(nproc)" >/dev/null
scripts/tidy-changed.sh "$@" || status=1
exit "$status"
