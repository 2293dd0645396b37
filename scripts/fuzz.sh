#!/usr/bin/env bash
# Builds the fuzz targets with Clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own, and runs one
# target (or all of them, one after the other) for the given time.
#
#   scripts/fuzz.sh [TARGET] [SECONDS]      e.g. scripts/fuzz.sh lock_file 60
#
# TARGET is a folder name under fuzz/corpus ("all" or none: every target);
# SECONDS defaults to 60 per target. Each run starts from the checked-in
# seeds and keeps what it learns in <build>/corpus/<target>, so that later
# runs go on from there. A crash, leak, time-out (10 s for one input) or
# memory growth past 512 MB stops the run and leaves its input in <build>/artifacts/<target>;
# the summary then names it. Environment: LVX_FUZZ_BUILD_DIR (build folder),
# LVX_JOBS (compile jobs), LVX_FUZZ_MAX_LEN (largest input, 65536 bytes).
set -euo pipefail
root="$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)"
build="${LVX_FUZZ_BUILD_DIR:-$root/build-fuzz}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
source "$root/scripts/folders.sh"
lvx_check_folders "$root" "$build"
target="${1:-all}"
seconds="${2:-60}"
max_len="${LVX_FUZZ_MAX_LEN:-65536}"

bash "$root/scripts/setup.sh"

if [ "$target" = all ]; then
  targets=()
  for dir in "$root"/fuzz/corpus/*/; do
    targets+=("$(basename -- "$dir")")
  done
else
  if [ ! -d "$root/fuzz/corpus/$target" ]; then
    echo "fuzz: no target $target (see fuzz/corpus)" >&2
    exit 2
  fi
  targets=("$target")
fi

# Coverage instrumentation for every library, so that libFuzzer sees into
# the parsers; the programs link libFuzzer's main (cmake/LvxFuzz.cmake).
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLVX_SANITIZE=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
      -DLVX_FUZZ_ENGINE=libfuzzer -DLVX_BUILD_TESTS=ON -DLVX_BUILD_BENCH=OFF \
      -DLVX_CHECK_HEADERS=OFF
cmake --build "$build" -j "${LVX_JOBS:-3}" --target "${targets[@]/#/fuzz_}"

# The test suite's environment, which hands the suppressions' path to the
# sanitizers quoted.
environment="$(cmake -DLVX_SOURCE_DIR="$root" -P "$root/scripts/test-environment.cmake")"
while IFS= read -r entry; do
  export "$entry"
done <<< "$environment"
# AddressSanitizer keeps 256 MB of freed memory to catch late uses; over a
# minute of small inputs that alone nears the memory limit, so it keeps less.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=64}"

failed=0
summary=()
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  log="$build/logs/$t.log"
  mkdir -p -- "$corpus" "$artifacts" "$(dirname -- "$log")"
  args=(-max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=512 -timeout=10
        -print_final_stats=1 -artifact_prefix="$artifacts/")
  if [ -f "$root/fuzz/dict/$t.dict" ]; then
    args+=(-dict="$root/fuzz/dict/$t.dict")
  fi
  echo "fuzz: $t for ${seconds}s"
  status=0
  "$build/fuzz/fuzz_$t" "${args[@]}" "$corpus" "$root/fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  cov="$(grep -o -e 'cov: [0-9]*' -- "$log" | tail -1 | cut -d' ' -f2)"
  line="$t: ${execs:-?} executions, coverage ${cov:-?} edges"
  if [ "$status" -ne 0 ]; then
    failed=1
    crash="$(sed -n 's/.*Test unit written to //p' "$log" | tail -1)"
    line="$line, FAILED (exit $status): ${crash:-see $log}"
  fi
  summary+=("$line")
  echo "$line"
done

echo
echo "fuzz summary:"
printf '  %s\n' "${summary[@]}"
exit "$failed"
