#!/usr/bin/env bash
# Type-checks the delete-user edge function and runs its tests with the Deno
# runtime pinned in supabase/functions/delete-user/test/package-lock.json
# (installed by scripts/deps.sh). Offline: no remote or npm imports are
# fetched; Deno's cache lives in a temporary folder removed afterwards.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fn="$(cd "$here/../../supabase/functions/delete-user" && pwd)"
deno="$fn/test/node_modules/.bin/deno"
if [ ! -x "$deno" ]; then
  echo "Deno is missing: run scripts/deps.sh (npm ci in supabase/functions/delete-user/test)" >&2
  exit 1
fi

DENO_DIR="$(mktemp -d "${TMPDIR:-/tmp}/sunbulon-deno.XXXXXX")"
export DENO_DIR
trap 'rm -rf "$DENO_DIR"' EXIT
export DENO_NO_UPDATE_CHECK=1 NO_COLOR=1

cd "$fn"
"$deno" check --no-remote --no-npm --no-lock index.ts
"$deno" test --no-prompt --no-remote --no-npm --no-lock test/
