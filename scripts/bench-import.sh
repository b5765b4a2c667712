#!/usr/bin/env bash
# An import of a 10,000-row .xlsx (written by python3-openpyxl) against an
# agent with 10,000 families: read, mapped and previewed, a mapping changed,
# then written in one call, and the families tab catching up; each phase's
# time and the longest stretch the UI thread stayed busy. Not a test: it
# prints, it asserts nothing.
#   scripts/bench-import.sh [ROWS AND FAMILIES]
. "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"
rows="${1:-10000}"
bench_build bench_import
/usr/bin/python3 "$here/tests/bench/import/make-sheet.py" "$tmp/families.xlsx" "$rows"
echo "sheet: $rows rows, $(stat -c %s "$tmp/families.xlsx") bytes"
echo "load before: $(uptime)"
"$build/tests/bench/import/bench_import" "$tmp/families.xlsx" "$rows"
echo "load after: $(uptime)"
