#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer + UndefinedBehaviorSanitizer and libFuzzer
# coverage in every library (build/fuzz), then fuzzes each target for SECONDS with its corpus
# and prints executions, coverage and findings per target.
#
#   fuzz/run.sh SECONDS [TARGET...]
#
# Needs the Debian packages clang and libclang-rt-14-dev (the libFuzzer runtime); the normal
# build and test run do not. Environment:
#   FUZZ_JOBS=3       targets fuzzed at the same time
#   FUZZ_KEEP=1       merge the inputs that reach new code into fuzz/corpus/<target> (0: keep
#                     them only in build/fuzz/work)
#   FUZZ_MAX_LEN=4096 the largest input libFuzzer makes (new corpus entries stay small)
#   FUZZ_BUILD_JOBS=4 build parallelism
# Findings (crash-*, leak-*, timeout-*, oom-*) go to build/fuzz/findings/<target>/ and the log
# of each run to build/fuzz/logs/<target>.log. The exit code is 1 when anything was found.
set -euo pipefail

usage() {
  echo "usage: fuzz/run.sh SECONDS [TARGET...]" >&2
  exit 2
}
[[ $# -ge 1 && $1 =~ ^[0-9]+$ ]] || usage
seconds=$1
shift

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
jobs=${FUZZ_JOBS:-3}
keep=${FUZZ_KEEP:-1}
max_len=${FUZZ_MAX_LEN:-4096}

all_targets=(scene_reader settings asset_bundle audio_mixer unzipper version_answer version_files
  crypt jar_url pb_decode)
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [[ -d $root/fuzz/corpus/$t ]] || { echo "fuzz/run.sh: unknown target '$t'" >&2; exit 2; }
done

for tool in clang clang++; do
  command -v "$tool" >/dev/null || {
    echo "fuzz/run.sh: $tool is missing: apt-get install clang libclang-rt-14-dev" >&2
    exit 2
  }
done
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
  clang++ -fsanitize=fuzzer -x c++ - -o /dev/null 2>/dev/null; then
  echo "fuzz/run.sh: the libFuzzer runtime is missing: apt-get install libclang-rt-14-dev" >&2
  exit 2
fi

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DPUSHER_SANITIZE=address,undefined -DPUSHER_FUZZ_INSTRUMENT=ON \
  -DPUSHER_BUILD_TESTS=OFF -DPUSHER_BUILD_BENCH=OFF >/dev/null
build_targets=()
for t in "${targets[@]}"; do build_targets+=("${t}_fuzz"); done
cmake --build "$build" --parallel "${FUZZ_BUILD_JOBS:-4}" --target "${build_targets[@]}"

mkdir -p "$build/logs" "$build/findings" "$build/work"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

fuzz_one() {
  local t=$1
  local work=$build/work/$t findings=$build/findings/$t
  rm -rf "$findings"
  mkdir -p "$work" "$findings"
  # New inputs go to the work folder; the committed corpus is only read.
  "$build/fuzz/${t}_fuzz" "$work" "$root/fuzz/corpus/$t" \
    -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$findings/" >"$build/logs/$t.log" 2>&1 || true
  if [[ $keep == 1 ]]; then
    # Only inputs that reach code the corpus does not (edges, not hit counts) are kept, so the
    # committed corpus grows by a few small files, not by every variation libFuzzer saved.
    "$build/fuzz/${t}_fuzz" -merge=1 -use_counters=0 -max_len="$max_len" \
      "$root/fuzz/corpus/$t" "$work" >"$build/logs/$t.merge.log" 2>&1 || true
  fi
}

running=0
for t in "${targets[@]}"; do
  fuzz_one "$t" &
  running=$((running + 1))
  if [[ $running -ge $jobs ]]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

found=0
# The last match of a sed expression in a file, or nothing.
last() { sed -n "$1" "$2" 2>/dev/null | tail -1 || true; }
printf '%-16s %8s %12s %8s %8s %8s %s\n' target seconds executions seed-cov cov corpus+ findings
for t in "${targets[@]}"; do
  log=$build/logs/$t.log
  execs=$(last 's/^stat::number_of_executed_units: *//p' "$log")
  secs=$(last 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
  seed_cov=$(last 's/.*INITED cov: \([0-9]*\).*/\1/p' "$log")
  cov=$(last 's/.* cov: \([0-9]*\) .*/\1/p' "$log")
  added=$(last 's/.*MERGE-OUTER: \([0-9]*\) new files.*/\1/p' "$build/logs/$t.merge.log")
  artifacts=$(find "$build/findings/$t" -type f 2>/dev/null | wc -l)
  [[ $artifacts -eq 0 ]] || found=1
  printf '%-16s %8s %12s %8s %8s %8s %s\n' "$t" "${secs:-?}" "${execs:-?}" "${seed_cov:-?}" \
    "${cov:-?}" "${added:--}" "$artifacts"
done
[[ $found -eq 0 ]] || echo "findings: build/fuzz/findings/<target>/, logs: build/fuzz/logs/"
exit $found
