# Sourced by the interface benchmark scripts: `bench_build TARGET` builds one
# benchmark in $BUILD_DIR (else build/), and what runs after sourcing runs off
# screen, in Baghdad's time zone, on the built-in backend, with settings and
# data in a throw-away folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
bench_build() {
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target "$1" -j"$(nproc)" >/dev/null
}
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen TZ=Asia/Baghdad XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" SUNBULON_BACKEND_URL=
