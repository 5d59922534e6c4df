#!/usr/bin/env bash
# Configures and builds one preset of CMakePresets.json into build/<preset>.
# Usage: scripts/build.sh [preset] [extra cmake configure arguments...]  (preset default: release)
# With CI=true, compiler warnings are errors (-DPUSHER_WERROR=ON).
set -euo pipefail

root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "${root_dir}"

preset="${1:-release}"
shift $(($# > 0 ? 1 : 0))

configure_args=(--preset "${preset}")
if [[ "${CI:-}" == "true" ]]; then
  configure_args+=(-DPUSHER_WERROR=ON)
fi
configure_args+=("$@")

cmake "${configure_args[@]}"
cmake --build --preset "${preset}" --parallel "$(nproc)"
