#!/usr/bin/env bash
# Configures and builds everything into build/ (installing what is missing first).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/deps.sh"
cd "$here"
cmake --preset dev >/dev/null
cmake --build --preset dev -j"$(nproc)"
