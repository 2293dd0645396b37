#!/usr/bin/env bash
# Renders every widget scene (or the named ones) to PNG under Xvfb.
# Usage: scripts/screenshots.sh [out folder] [scene...]
set -euo pipefail
root="$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)"
build="${LVX_BUILD_DIR:-$root/build}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
source "$root/scripts/folders.sh"
lvx_check_folders "$root" "$build"
out="${1:-$build/screenshots}"
# Absolute, so that a folder named "-x" reaches the program as --out's value.
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
shift || true

bash "$root/scripts/setup.sh"

jobs="${LVX_JOBS:-$(nproc)}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DLVX_BUILD_TESTS=OFF -DLVX_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs" --target widgetshots
program="$build/bin/widgetshots"
QT_QPA_PLATFORM=xcb xvfb-run -a "$program" --out "$out" "$@"
echo "screenshots: $out"
