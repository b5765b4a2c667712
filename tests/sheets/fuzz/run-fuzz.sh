#!/usr/bin/env bash
# Builds the spreadsheet reader's libFuzzer target with clang (ASan + UBSan)
# and runs it for a bounded time over seeds made from the committed fixtures.
# Usage: run-fuzz.sh CLANG++ BUILD_DIR SECONDS
set -euo pipefail
cxx="$1"; out="$2"; seconds="${3:-60}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
mkdir -p "$out/corpus"
# shellcheck disable=SC2046
"$cxx" -std=c++20 -O1 -g -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -DQT_NO_CAST_FROM_ASCII -I"$root/app" $(pkg-config --cflags Qt6Core minizip) \
  "$here/fuzz_sheet.cpp" "$root/app/sheets/SheetReader.cpp" \
  $(pkg-config --libs Qt6Core minizip) -o "$out/fuzz_sheet"
# Seeds: each fixture behind the byte that names its kind (0 xlsx, 1 ods, 2 csv).
for f in "$root"/tests/sheets/data/*.xlsx "$root"/tests/sheets/data/*.ods "$root"/tests/sheets/data/*.csv; do
  case "$f" in *.xlsx) k='\x00' ;; *.ods) k='\x01' ;; *) k='\x02' ;; esac
  size=$(stat -c %s "$f")
  [ "$size" -lt 65536 ] || continue
  { printf "$k"; cat "$f"; } > "$out/corpus/seed-$(basename "$f")"
done
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
exec "$out/fuzz_sheet" -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 "$out/corpus"
