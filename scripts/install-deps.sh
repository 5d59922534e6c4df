#!/usr/bin/env bash
# Installs the Debian packages listed in packages.txt that are not installed yet.
# As root it installs them with apt-get; as any other user it prints the sudo line to run and
# fails. Silent when nothing is missing.
# PUSHER_PACKAGES_FILE overrides the list to read (default: packages.txt at the repo root).
set -euo pipefail

root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
packages_file="${PUSHER_PACKAGES_FILE:-${root_dir}/packages.txt}"

if [[ ! -r "${packages_file}" ]]; then
  echo "install-deps: cannot read ${packages_file}" >&2
  exit 1
fi

wanted=()
while IFS= read -r line || [[ -n "${line}" ]]; do
  read -r -a names <<<"${line%%#*}"
  for name in "${names[@]}"; do
    if [[ ! "${name}" =~ ^[a-z0-9][a-z0-9+.-]*(:[a-z0-9-]+)?$ ]]; then
      echo "install-deps: not a Debian package name in ${packages_file}: ${name}" >&2
      exit 1
    fi
    wanted+=("${name}")
  done
done <"${packages_file}"

missing=()
for name in "${wanted[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "${name}" 2>/dev/null || true)"
  if [[ "${status}" != *" ok installed" ]]; then
    missing+=("${name}")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

if [[ "$(id -u)" -eq 0 ]]; then
  echo "install-deps: installing ${missing[*]}" >&2
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "install-deps: missing Debian packages; install them with:" >&2
  echo "sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
