#!/usr/bin/env bash
# Sets up, builds (with AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs the whole test suite.
#
#   bash scripts/test.sh            build and run on every core (LVX_JOBS)
#   bash scripts/test.sh --stress   build, then run the suite as a loaded
#                                   two-core machine would: pinned to two
#                                   cores (LVX_STRESS_CORES, "0,1") with a
#                                   CPU-burning process per core beside it,
#                                   and print its slowest entries
#                                   (scripts/test-report.sh)
set -euo pipefail
root="$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)"
build="${LVX_TEST_BUILD_DIR:-$root/build-test}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
source "$root/scripts/folders.sh"
lvx_check_folders "$root" "$build"

stress=0
for arg in "$@"; do
  case "$arg" in
    --stress) stress=1 ;;
    *) echo "usage: bash scripts/test.sh [--stress]" >&2; exit 2 ;;
  esac
done

bash "$root/scripts/setup.sh"

jobs="${LVX_JOBS:-$(nproc)}"
# Clang: with the sanitizers at -O0 it compiles this code base in less than
# half the time GCC takes, and its precompiled headers load lazily.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLVX_SANITIZE=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DLVX_BUILD_TESTS=ON -DLVX_BUILD_BENCH=ON
cmake --build "$build" -j "$jobs"
cd -- "$build"

if [ "$stress" -eq 0 ]; then
  exec ctest --output-on-failure -j "$jobs"
fi

cores="${LVX_STRESS_CORES:-0,1}"
burners=()
stop_burners() {
  if [ ${#burners[@]} -gt 0 ]; then
    kill "${burners[@]}" 2>/dev/null || true
    wait "${burners[@]}" 2>/dev/null || true
  fi
}
trap stop_burners EXIT
IFS=, read -r -a core_list <<< "$cores"
for _ in "${core_list[@]}"; do
  taskset -c "$cores" bash -c 'while :; do :; done' &
  burners+=($!)
done
echo "test: running on cores $cores beside ${#burners[@]} CPU-burning processes"
status=0
taskset -c "$cores" ctest --output-on-failure -j "${#core_list[@]}" || status=$?
stop_burners
burners=()
echo "test: the budget in this shape is 120 s per entry"
bash "$root/scripts/test-report.sh" "$build" 15 || true
exit "$status"
