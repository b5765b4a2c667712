#!/usr/bin/env bash
# clang-tidy 14 (.clang-tidy) over the C++ files changed since BASE, in the
# working tree; fails on any finding.
#   scripts/tidy-changed.sh [BASE]
# BASE defaults to the merge base with main, or HEAD~1 on main. Needs a
# configured and built tree (BUILD_DIR, default build/): compile_commands.json
# and the generated moc files. TIDY_JOBS: files at once (default: every core).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
cd "$here"
clang_tidy="$(command -v clang-tidy-14 || command -v clang-tidy)"

base="${1:-}"
if [ -z "$base" ]; then
  branch="$(git rev-parse --abbrev-ref HEAD)"
  if [ "$branch" != main ] && git rev-parse -q --verify main >/dev/null; then
    base="$(git merge-base main HEAD)"
  else
    base=HEAD~1
  fi
fi
if ! git rev-parse -q --verify "$base^{commit}" >/dev/null; then
  echo "tidy: no commit $base here (a shallow clone?): nothing checked"
  exit 0
fi
[ -f "$build/compile_commands.json" ] || { echo "tidy: no $build/compile_commands.json: configure and build first (cmake --preset dev)" >&2; exit 2; }

# Only files the build compiles (the database knows their flags); GCC's
# -fcoroutines is left out, clang knows coroutines from -std=c++20 and refuses it.
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
git diff --name-only --diff-filter=d "$base" -- '*.cpp' >"$tmp/changed"
python3 - "$build/compile_commands.json" "$tmp" "$here" <<'PY'
import json, os, sys
db, tmp, root = sys.argv[1:]
changed = {os.path.join(root, l.strip()) for l in open(os.path.join(tmp, "changed")) if l.strip()}
entries = [e for e in json.load(open(db))]
for e in entries:
    e["command"] = e["command"].replace(" -fcoroutines", "")
json.dump(entries, open(os.path.join(tmp, "compile_commands.json"), "w"))
known = {os.path.normpath(os.path.join(e["directory"], e["file"])) for e in entries}
with open(os.path.join(tmp, "files"), "w") as out:
    for f in sorted(changed & known):
        out.write(f + "\n")
PY
count="$(wc -l <"$tmp/files")"
if [ "$count" = 0 ]; then
  echo "tidy: no compiled C++ file changed since $(git rev-parse --short "$base")"
  exit 0
fi
echo "tidy: $count files changed since $(git rev-parse --short "$base")"
# Our own headers only: a build folder inside the tree holds generated code
# (moc output, included by a test) that is not ours to tidy.
root_re="$(printf '%s' "$here" | sed 's/[.[\*^$()+?{|]/\\&/g')"
if ! xargs -a "$tmp/files" -P"${TIDY_JOBS:-$(nproc)}" -n1 "$clang_tidy" -p "$tmp" --quiet \
    --header-filter="^$root_re/(app|server|tests)/" >"$tmp/out" 2>"$tmp/err"; then
  grep -v '^[0-9]* warnings\? generated' "$tmp/out" >&2 || true
  grep -v -e '^[0-9]* warnings\? generated' -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter' -e '^$' "$tmp/err" >&2 || true
  echo "tidy: findings above (.clang-tidy; a false positive takes a NOLINT(check) comment saying why)" >&2
  exit 1
fi
echo "tidy: no findings"
