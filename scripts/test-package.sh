#!/usr/bin/env bash
# The package on a clean Debian 12: a fresh tree made by debootstrap (the
# minimal base system, nothing else), the package installed into it with apt
# from its own file, which pulls every dependency from the Debian mirror, and
# the installed program's self-test run there under an X server (Xvfb runs on
# this machine; the tree sees its socket, so nothing is installed into the tree
# by hand). Prints the time taken, the package's size, lintian's and
# appstreamcli's results (from scripts/package.sh) and the self-test's output.
#   sudo scripts/test-package.sh [DEB]    (no DEB: scripts/package.sh builds it)
# Needs root (debootstrap, chroot, mounts), debootstrap and xvfb installed, and
# a Debian mirror (SUNBULON_DEBIAN_MIRROR, default deb.debian.org). It takes a
# few minutes and needs the network and root: it is not part of CI
# (scripts/test.sh); run it by hand before a release.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mirror="${SUNBULON_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
started=$(date +%s)

[ "$(id -u)" = 0 ] || { echo "test-package: run it as root (debootstrap and chroot)" >&2; exit 2; }
for tool in debootstrap Xvfb; do
  command -v "$tool" >/dev/null || { echo "test-package: $tool is missing (apt-get install debootstrap xvfb)" >&2; exit 2; }
done

deb="${1:-}"
if [ -z "$deb" ]; then
  deb="$("$here/scripts/package.sh" | tee /dev/stderr | tail -n 1)"
fi
deb="$(realpath "$deb")"
[ -f "$deb" ] || { echo "test-package: no package at $deb" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/var/tmp}/sunbulon-package-test.XXXXXX")"
root="$work/root"
xvfb=""
cleanup() {
  set +e
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  for m in tmp/.X11-unix dev/pts dev proc; do
    mountpoint -q "$root/$m" 2>/dev/null && umount -l "$root/$m"
  done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

echo "== debootstrap bookworm (minbase) from $mirror"
t0=$(date +%s)
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -n 30 "$work/debootstrap.log" >&2; exit 1; }
echo "tree made in $(( $(date +%s) - t0 )) s, $(chroot "$root" dpkg-query -W | wc -l) packages"
cat >"$root/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
SOURCES
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"

echo "== apt install ./$(basename "$deb")"
t0=$(date +%s)
cp "$deb" "$root/tmp/"
in_tree() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
in_tree apt-get update -qq
before=$(in_tree dpkg-query -W | wc -l)
in_tree sh -c "cd /tmp && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./$(basename "$deb")" \
  >"$work/install.log" 2>&1 || { tail -n 30 "$work/install.log" >&2; exit 1; }
after=$(in_tree dpkg-query -W | wc -l)
echo "installed in $(( $(date +%s) - t0 )) s: sunbulon and $(( after - before - 1 )) packages it pulled"
in_tree dpkg-query -W -f='${Package} ${Version} ${Installed-Size} KiB\n' sunbulon
in_tree QT_QPA_PLATFORM=offscreen sunbulon --version
in_tree sunbulon-server --help | head -n 2

echo "== sunbulon --self-test under Xvfb"
display=""
for n in $(seq 90 120); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "test-package: no free X display" >&2; exit 1; }
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
in_tree sh -c "mkdir -p -m 0700 /tmp/runtime-root && XDG_RUNTIME_DIR=/tmp/runtime-root DISPLAY=:$display QT_QPA_PLATFORM=xcb sunbulon --self-test" \
  >"$work/self-test.log" 2>&1 && status=0 || status=$?
cat "$work/self-test.log"
echo "self-test exit status: $status"
echo "== took $(( $(date +%s) - started )) s in all; package $(stat -c %s "$deb") bytes"
exit "$status"
