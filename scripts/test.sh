#!/usr/bin/env bash
# Everything CI checks, stopping at the first failure:
#   the format of every C/C++ file (.clang-format), qmllint's warnings against
#   their ratchet, the build with warnings as errors (preset ci, in build/),
#   clang-tidy on the C++ files of the last commit, every test (CTest), and
#   the server's, the backend client's and the services' tests under
#   AddressSanitizer and UndefinedBehaviorSanitizer (preset asan-ubsan, in
#   build-asan/). Arguments go to the main CTest run (e.g. -R ui_).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
jobs="$(nproc)"

scripts/deps.sh
scripts/format-check.sh
cmake --preset ci >/dev/null
scripts/qmllint.sh "$here/build"
cmake --build --preset ci -j"$jobs"
# The last commit's files: on a fresh clone of main that is the last change merged.
scripts/tidy-changed.sh HEAD~1

export QT_QPA_PLATFORM=offscreen
ctest --preset ci --output-on-failure -j"$jobs" --timeout 1200 "$@"

cmake --preset asan-ubsan >/dev/null
cmake --build --preset asan-ubsan -j"$jobs"
ctest --preset asan-ubsan --output-on-failure -j"$jobs" --timeout 1200
