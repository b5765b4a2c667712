#!/usr/bin/env bash
# Fails when a tracked C or C++ file differs from what the committed
# .clang-format makes of it, naming each such file.
#   scripts/format-check.sh          check
#   scripts/format-check.sh --fix    reformat those files in place
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
# The committed style is clang-format 14's: another version formats some lines differently.
clang_format="$(command -v clang-format-14 || command -v clang-format)"

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h' '*.c')
if [ "${1:-}" = --fix ]; then
  "$clang_format" -i "${files[@]}"
  exit 0
fi
if ! printf '%s\0' "${files[@]}" | xargs -0 -P"$(nproc)" -n 20 "$clang_format" --dry-run -Werror; then
  echo "format check: these files need formatting (scripts/format-check.sh --fix):" >&2
  printf '%s\0' "${files[@]}" | xargs -0 -P"$(nproc)" -n 20 "$clang_format" --dry-run 2>&1 \
    | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: .*\[-Wclang-format-violations\]$/  \1/p' | sort -u >&2
  exit 1
fi
echo "format check: ${#files[@]} files formatted as .clang-format says"
