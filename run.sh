#!/usr/bin/env bash
# Sets up, builds the release preset and runs pusher-shell with its built-in content.
# Arguments go to pusher-shell; without any, it runs headless for 10 seconds of fast game time.
set -euo pipefail

root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "${root_dir}"

scripts/install-deps.sh
scripts/build.sh release

if [[ $# -eq 0 ]]; then
  set -- --headless --fast --seconds 10
fi
exec build/release/apps/shell/pusher-shell "$@"
