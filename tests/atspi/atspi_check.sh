#!/usr/bin/env bash
# Runs atspi_check.py against the real application in its own virtual X
# server (xvfb-run) and its own D-Bus session, where the accessibility bus and
# its registry start on demand.
# Usage: atspi_check.sh <sunbulon> <sunbulon-server>
# What it needs (Xvfb, D-Bus, at-spi2-core, python3-pyatspi) comes from scripts/deps.sh.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for tool in xvfb-run dbus-run-session /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null 2>&1 || { echo "atspi: $tool is missing; run scripts/deps.sh" >&2; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "atspi: python3-pyatspi is missing; run scripts/deps.sh" >&2; exit 1; }
# A laptop-sized screen: the window opens at its default size. The display
# number starts at a random place: "-a" alone takes the first free one, which
# another X server being started at the same moment may take too. No reset:
# the accessibility bus launcher connects and leaves first, and a server that
# resets when its last client leaves refuses the application meanwhile.
exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1366x900x24 -nolisten tcp -noreset" \
  dbus-run-session -- /usr/bin/python3 "$here/atspi_check.py" "$1" "$2"
