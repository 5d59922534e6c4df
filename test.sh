#!/usr/bin/env bash
# Sets up, checks formatting, builds and runs every test.
# Usage: ./test.sh [--release] [ctest arguments...]
#   default    debug preset (AddressSanitizer + UndefinedBehaviorSanitizer)
#   --release  release preset, for quicker local runs
set -euo pipefail

root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "${root_dir}"

preset=debug
ctest_args=()
for arg in "$@"; do
  if [[ "${arg}" == "--release" ]]; then
    preset=release
  else
    ctest_args+=("${arg}")
  fi
done

scripts/install-deps.sh

# Formatting: every tracked, or untracked but not ignored, C++ file of the sources.
sources=()
while IFS= read -r -d '' file; do
  [[ -f "${file}" ]] && sources+=("${file}")
done < <(git ls-files -z --cached --others --exclude-standard -- \
  'src/*.h' 'src/*.cpp' 'apps/*.h' 'apps/*.cpp' 'tests/*.h' 'tests/*.cpp' \
  'bench/*.h' 'bench/*.cpp' 'fuzz/*.h' 'fuzz/*.cpp')
if [[ ${#sources[@]} -gt 0 ]]; then
  echo "test: checking the formatting of ${#sources[@]} files" >&2
  clang-format --dry-run --Werror "${sources[@]}"
fi

scripts/build.sh "${preset}"

# The suites whose code runs threads of its own, first under ThreadSanitizer (the full run
# below ends with ctest's summary).
tsan_suites=(platform/net/platform_net_tests platform/framework/platform_framework_tests
  platform/sdk/platform_sdk_tests boot/boot_unzip_tests platform/audio/platform_audio_tests
  script/script_socket_tests diagnostics/diagnostics_mail_tests)
tsan_args=(--preset tsan)
if [[ "${CI:-}" == "true" ]]; then
  tsan_args+=(-DPUSHER_WERROR=ON)
fi
cmake "${tsan_args[@]}" >/dev/null
cmake --build --preset tsan --parallel "$(nproc)" --target "${tsan_suites[@]##*/}"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
for suite in "${tsan_suites[@]}"; do
  echo "test: ${suite##*/} under ThreadSanitizer" >&2
  "build/tsan/tests/${suite}" --gtest_brief=1
done

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "build/${preset}" --output-on-failure --no-tests=error -j"$(nproc)" \
  "${ctest_args[@]}"


# The window test once more on a real display server: pushed SDL mouse clicks in an X11 window
# under Xvfb drop coins that the table's scripts count (the ctest run above uses SDL's
# offscreen driver).
if command -v xvfb-run >/dev/null 2>&1; then
  echo "test: table_window_tests under Xvfb (SDL's X11 driver)" >&2
  LSAN_OPTIONS="suppressions=${root_dir}/tests/lsan.supp" MESA_SHADER_CACHE_DISABLE=true \
    LP_NUM_THREADS=0 SDL_VIDEODRIVER=x11 \
    xvfb-run -a -s "-screen 0 1280x1024x24" "build/${preset}/tests/table/table_window_tests" \
    --gtest_brief=1
elif [[ "${CI:-}" == "true" ]]; then
  echo "test: xvfb-run is missing (package xvfb in packages.txt): the window test under Xvfb cannot run" >&2
  exit 1
else
  echo "test: skipping the window test under Xvfb: xvfb-run is not installed (package xvfb)" >&2
fi
