#!/usr/bin/env bash
# Qt's qmllint over every QML file of app/, against the built QML module
# (import Sunbulon and the C++ types resolve from the build's qmldir and
# qmltypes). Fails when the warnings grow past scripts/qmllint-ratchet:
#   unqualified  the "Unqualified access" warnings
#   other        every other warning
# Under the numbers it passes and says so; lower them as warnings go (below).
#   scripts/qmllint.sh [BUILD_DIR]     (default build/, configured already)
#   QMLLINT_VERBOSE=1 scripts/qmllint.sh   prints every warning
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
ratchet="$here/scripts/qmllint-ratchet"
qmllint=/usr/lib/qt6/bin/qmllint
qt_qml="$(qtpaths6 --query QT_INSTALL_QML 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/qml)"

[ -x "$qmllint" ] || { echo "qmllint: $qmllint missing (scripts/deps.sh installs it)" >&2; exit 2; }
[ -f "$build/CMakeCache.txt" ] || { echo "qmllint: $build is not configured (cmake --preset dev)" >&2; exit 2; }
# The module's type description (generated from the C++ headers, no compiling).
cmake --build "$build" --target all_qmltyperegistrations >/dev/null

# The module's folder in the build is build/app, not build/app/Sunbulon: an
# import path with a Sunbulon entry pointing at it lets `import Sunbulon` resolve.
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
ln -s "$build/app" "$tmp/Sunbulon"
resources=()
for qrc in "$build"/app/.rcc/*.qrc; do resources+=(--resource "$qrc"); done

cd "$here/app"
mapfile -t files < <(git ls-files -- '*.qml')
# qmllint exits non-zero whenever it warns: the counts below decide.
"$qmllint" -I "$tmp" -I "$qt_qml" "${resources[@]}" "${files[@]}" >"$tmp/out" 2>&1 || true
if grep -q '^Warning: .*Failed to import Sunbulon' "$tmp/out"; then
  cat "$tmp/out" >&2
  echo "qmllint: the Sunbulon module did not resolve from $build/app" >&2
  exit 2
fi
[ "${QMLLINT_VERBOSE:-}" = 1 ] && cat "$tmp/out"

unqualified="$(grep -c '^Warning: .*: Unqualified access$' "$tmp/out" || true)"
total="$(grep -c '^Warning: ' "$tmp/out" || true)"
other=$((total - unqualified))
max_unqualified="$(sed -n 's/^unqualified[[:space:]]*=[[:space:]]*\([0-9]*\).*/\1/p' "$ratchet")"
max_other="$(sed -n 's/^other[[:space:]]*=[[:space:]]*\([0-9]*\).*/\1/p' "$ratchet")"

echo "qmllint: ${#files[@]} files; unqualified access $unqualified (at most $max_unqualified), other warnings $other (at most $max_other)"
failed=0
if [ "$unqualified" -gt "$max_unqualified" ]; then
  echo "qmllint: more unqualified-access warnings than scripts/qmllint-ratchet allows:" >&2
  grep -A2 '^Warning: .*: Unqualified access$' "$tmp/out" >&2 || true
  failed=1
fi
if [ "$other" -gt "$max_other" ]; then
  echo "qmllint: more warnings than scripts/qmllint-ratchet allows (QMLLINT_VERBOSE=1 shows them all):" >&2
  grep '^Warning: ' "$tmp/out" | grep -v ': Unqualified access$' >&2 || true
  failed=1
fi
if [ "$failed" = 0 ] && { [ "$unqualified" -lt "$max_unqualified" ] || [ "$other" -lt "$max_other" ]; }; then
  echo "qmllint: fewer warnings than the ratchet: lower it to lock them out, in scripts/qmllint-ratchet:"
  echo "  unqualified = $unqualified"
  echo "  other = $other"
fi
exit "$failed"
