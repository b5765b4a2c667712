#!/usr/bin/env bash
# Builds the libFuzzer target with clang (ASan + UBSan) and runs it for a
# bounded time. Usage: run-fuzz.sh CLANG++ BUILD_DIR SECONDS
set -euo pipefail
cxx="$1"; out="$2"; seconds="${3:-60}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
src="$here/../src"
mkdir -p "$out/corpus"
"$cxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$src" "$here/fuzz_request.cpp" "$src/Json.cpp" "$src/Query.cpp" -o "$out/fuzz_request"
# Seeds: request shapes the official client sends.
printf '%s' 'select=*&user_id=eq.abc&status=in.%28active%2Csuspended%29' > "$out/corpus/seed1"
printf '%s' 'or=(contractor_id.is.null,contractor_id.eq.x,and(a.gt.1,not.b.in.("c,d",e)))&order=name.asc.nullslast&limit=1' > "$out/corpus/seed2"
printf '%s' '{"a":[1,2.50,-3e5,true,null,"\u0645\ud83d\ude00"],"b":{"c":{}}}' > "$out/corpus/seed3"
printf '%s' 'user_id=eq.6d8cc554-dc86-4f84-9133-cbdbba4c159f' > "$out/corpus/seed4"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
exec "$out/fuzz_request" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=1024 \
  -print_final_stats=1 "$out/corpus"
