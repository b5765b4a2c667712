#!/usr/bin/env bash
# Runs atspi_check.py in its own virtual X server and D-Bus session.
# Usage: atspi_check.sh <sunbulon> <sunbulon-server>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# A display number nobody else holds.
n=$((300 + RANDOM % 600))
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 480x820x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X$n" ] && [ -e "/tmp/.X$n-lock" ] && break; sleep 0.1; done
sleep 0.5
kill -0 $xvfb || { echo "atspi: the virtual X server did not start" >&2; exit 1; }
DISPLAY=":$n" dbus-run-session -- /usr/bin/python3 "$here/atspi_check.py" "$1" "$2"
