#!/usr/bin/env bash
# Builds and starts the application. With no backend address configured it
# runs on its built-in local backend.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/build.sh"
exec "$here/build/app/sunbulon" "$@"
