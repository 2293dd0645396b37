#!/usr/bin/env bash
# Sets up, builds (with AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LVX_TEST_BUILD_DIR:-$root/build-test}"

bash "$root/scripts/setup.sh"

jobs="${LVX_JOBS:-$(nproc)}"
# Clang: with the sanitizers at -O0 it compiles this code base in less than
# half the time GCC takes, and its precompiled headers load lazily.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLVX_SANITIZE=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DLVX_BUILD_TESTS=ON -DLVX_BUILD_BENCH=ON
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs"
