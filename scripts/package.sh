#!/usr/bin/env bash
# Builds the Debian package sunbulon_<version>_amd64.deb (CPack: both
# programs, the desktop entry, the icons, the AppStream metadata, the manual
# pages; dependencies computed from the binaries) in its own build folder
# without the tests, then checks it: lintian must report no error, and
# appstreamcli must accept the metadata.
#   scripts/package.sh [BUILD_DIR]    (default build-package/; prints the .deb's path last)
# Not part of CI (scripts/test.sh): run it by hand, or through
# scripts/test-package.sh, which also installs the package on a clean Debian 12.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build-package}"
jobs="${JOBS:-3}"

for tool in cpack dpkg-shlibdeps lintian appstreamcli; do
  command -v "$tool" >/dev/null || { echo "package: $tool is missing (apt-get install cmake dpkg-dev lintian appstream)" >&2; exit 2; }
done

# The flags of the house's build: ccache finds what an earlier build compiled.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" \
  -DSUNBULON_TESTS=OFF -DSUNBULON_WERROR=ON >/dev/null
cmake --build "$build" -j"$jobs"
rm -f "$build"/sunbulon_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/sunbulon_*_amd64.deb)"

echo "== appstreamcli validate"
appstreamcli validate --no-net --pedantic "$build/packaging/generated/org.sunbulon.Sunbulon.metainfo.xml"
echo "== lintian"
# Errors fail; warnings and the rest are printed for whoever reads them.
lintian --fail-on error --display-info "$deb" || { echo "package: lintian found errors" >&2; exit 1; }
echo "lintian: no errors"

echo "== package"
dpkg-deb --field "$deb" Package Version Architecture Installed-Size Depends
echo "size: $(stat -c %s "$deb") bytes"
echo "$deb"
