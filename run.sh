#!/usr/bin/env bash
# Sets up, builds the release preset and runs the demo game through a resource update:
#
#   1. packs resource version 2 (content/update/lua, and the bundles of version 1, which pack to
#      the same bytes and so stay out of the package) with `pusher-pack content`, and the update
#      package from the built-in packed content (version 1) to version 2 with `pusher-pack update`;
#   2. starts pusher-devserver, the local game server, on a free 127.0.0.1 port, offering that
#      package (the config is the fragment pusher-pack update prints);
#   3. runs pusher-shell on the built-in content against it: the startup extracts the packaged
#      version 1 into the data directory, the version check answers with the update, the package
#      is downloaded, checked, unpacked over the data directory, and Main.lua of version 2 runs.
#
# Usage: ./run.sh [--data-root DIR] [--watch] [pusher-shell arguments...]
#   --data-root DIR  keep the user data root in DIR (created if missing) instead of a fresh
#                    temporary folder removed at the end; a second run with the same DIR finds
#                    version 2 already there, and the server answers that there is no update.
#   --watch          run the game as a desktop editor on the repository's plain scripts
#                    (content/lua, linked where an editor run reads scripts first), reloading a
#                    script between frames when it is saved; the update road runs as usual, but
#                    the editor keeps to the repository's scripts.
#   Other arguments go to pusher-shell. Unless some other than --verbose and --watch are given:
#   under a display (DISPLAY or WAYLAND_DISPLAY set) the shell opens its window after the
#   update road and runs in real time until the window is closed, for a person to play; with
#   no display it runs --headless --fast --seconds 10: frames keep to real time while the
#   version check, the download and the unpack are in flight, so the scripts of version 2 start
#   at the same game time as in a real-time run, and race through the rest of the 10 seconds.
#   --verbose shows the engine log, the scripts' lines too.
#
# The shell runs the built-in content as a desktop player with debug mode off
# (--set debugMode=false), so the startup takes the device paths: the extraction check, the data
# directory under the data root, and the deciphering of the scripts.
set -euo pipefail

root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "${root_dir}"

data_root=""
shell_args=()
own_args=0
watch=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --data-root)
      if [[ $# -lt 2 ]]; then
        echo "run: --data-root needs a folder" >&2
        exit 1
      fi
      data_root="$2"
      shift 2
      ;;
    --data-root=*)
      data_root="${1#--data-root=}"
      shift
      ;;
    --verbose)
      shell_args+=("$1")
      shift
      ;;
    --watch)
      watch=1
      shift
      ;;
    *)
      shell_args+=("$1")
      own_args=1
      shift
      ;;
  esac
done
if [[ "${own_args}" -eq 0 ]]; then
  if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
    shell_args=(--window "${shell_args[@]+"${shell_args[@]}"}")
  else
    shell_args=(--headless --fast --seconds 10 "${shell_args[@]+"${shell_args[@]}"}")
  fi
fi

scripts/install-deps.sh
scripts/build.sh release

build_dir="build/release"
pack="${build_dir}/apps/pack/pusher-pack"
devserver="${build_dir}/apps/devserver/pusher-devserver"
shell="${build_dir}/apps/shell/pusher-shell"
builtin_content="${build_dir}/apps/shell/content"

work_dir="$(mktemp -d)"
server_pid=""
cleanup() {
  if [[ -n "${server_pid}" ]]; then
    kill "${server_pid}" 2>/dev/null || true
    wait "${server_pid}" 2>/dev/null || true
  fi
  rm -rf "${work_dir}"
}
trap cleanup EXIT

if [[ -z "${data_root}" ]]; then
  data_root="${work_dir}/data"
  echo "run: fresh data root ${data_root} (removed at the end; --data-root DIR keeps one)" >&2
else
  mkdir -p "${data_root}"
  data_root="$(cd "${data_root}" && pwd)"
  echo "run: data root ${data_root}" >&2
fi

# Resource version 2 and the update package from the built-in version 1 to it.
"${pack}" content content/StreamingAssets "${work_dir}/v2" --scripts content/update/lua \
  --bundles content/bundles --version 2 --settings content/settings.json >"${work_dir}/pack-v2.out"
"${pack}" update "${builtin_content}/StreamingAssets" "${work_dir}/v2" "${work_dir}/update.zip" \
  --settings content/settings.json --package-path packages/res_2.zip >"${work_dir}/pack-update.out"
sed -n '/^package:/,/^md5:/p' "${work_dir}/pack-update.out" | sed 's/^/run: update /' >&2
# What follows the "devserver config fragment" line is the config that offers the package.
sed -n '/^devserver config fragment/,$p' "${work_dir}/pack-update.out" | tail -n +2 \
  >"${work_dir}/devserver.json"
mkdir -p "${work_dir}/server/packages"
cp "${work_dir}/update.zip" "${work_dir}/server/packages/res_2.zip"

# The dev server prints "listening on http://127.0.0.1:<port>/" once it serves.
"${devserver}" --config "${work_dir}/devserver.json" --root "${work_dir}/server" --port 0 \
  --analytics-file "${work_dir}/analytics.jsonl" \
  >"${work_dir}/server.out" 2>"${work_dir}/server.log" &
server_pid=$!
server_url=""
for _ in $(seq 1 100); do
  server_url="$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "${work_dir}/server.out" || true)"
  [[ -n "${server_url}" ]] && break
  kill -0 "${server_pid}" 2>/dev/null || break
  sleep 0.05
done
if [[ -z "${server_url}" ]]; then
  echo "run: pusher-devserver did not start:" >&2
  cat "${work_dir}/server.log" >&2
  exit 1
fi
echo "run: game server at ${server_url}, offering resource version 2" >&2

content_dir="${builtin_content}"
identity=(--set debugMode=false)
if [[ "${watch}" -eq 1 ]]; then
  # The built content with the repository's plain scripts where an editor run looks first.
  content_dir="${work_dir}/content"
  cp -r "${builtin_content}" "${content_dir}"
  mkdir -p "${content_dir}/MyPlugins/Tessel"
  ln -s "${root_dir}/content/lua" "${content_dir}/MyPlugins/Tessel/Lua"
  identity=(--platform desktop-editor --watch)
  echo "run: desktop editor on ${root_dir}/content/lua: a saved script is reloaded" >&2
fi

status=0
"${shell}" --content "${content_dir}" "${identity[@]}" --data-root "${data_root}" \
  --set "server.releaseUrl=\"${server_url}\"" --set "server.testUrl=\"${server_url}\"" \
  --set "server.webUrl=\"${server_url}StreamingAssets/\"" "${shell_args[@]}" || status=$?

echo "run: game server requests:" >&2
sed 's/^/run:   /' "${work_dir}/server.log" >&2
if [[ -s "${work_dir}/analytics.jsonl" ]]; then
  echo "run: analytics events the game server received:" >&2
  sed 's/^/run:   /' "${work_dir}/analytics.jsonl" >&2
fi
exit "${status}"
