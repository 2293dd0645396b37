#!/usr/bin/env bash
# Sets up, builds the programs and runs the main job.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LVX_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"

jobs="${LVX_JOBS:-$(nproc)}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DLVX_BUILD_TESTS=OFF -DLVX_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs"
echo "run: everything is built; the command-line program does not exist yet."
