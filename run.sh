#!/usr/bin/env bash
# Sets up, builds the release preset and runs the demo game: pusher-devserver, the local game
# server, on a free 127.0.0.1 port, and pusher-shell with its built-in content pointed at it.
# Arguments go to pusher-shell; without any, it runs headless for 10 seconds of fast game time.
set -euo pipefail

root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "${root_dir}"

scripts/install-deps.sh
scripts/build.sh release

if [[ $# -eq 0 ]]; then
  set -- --headless --fast --seconds 10
fi

# The dev server prints "listening on http://127.0.0.1:<port>/" once it serves.
server_out="$(mktemp)"
build/release/apps/devserver/pusher-devserver --root content/StreamingAssets --port 0 \
  >"${server_out}" 2>"${server_out}.log" &
server_pid=$!
trap 'kill "${server_pid}" 2>/dev/null || true; wait "${server_pid}" 2>/dev/null || true; rm -f "${server_out}" "${server_out}.log"' EXIT
server_url=""
for _ in $(seq 1 100); do
  server_url="$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "${server_out}" || true)"
  [[ -n "${server_url}" ]] && break
  kill -0 "${server_pid}" 2>/dev/null || break
  sleep 0.05
done
if [[ -z "${server_url}" ]]; then
  echo "run: pusher-devserver did not start:" >&2
  cat "${server_out}.log" >&2
  exit 1
fi
echo "run: game server at ${server_url}" >&2

build/release/apps/shell/pusher-shell \
  --set "server.releaseUrl=\"${server_url}\"" --set "server.testUrl=\"${server_url}\"" \
  --set "server.webUrl=\"${server_url}StreamingAssets/\"" "$@"
