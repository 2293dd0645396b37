#!/usr/bin/env bash
# Sets up, builds the programs that the main job runs and runs it:
# setupdesk-cli --build on the sample design, against the stand-in
# configuration server, with a device-support library from the generator's
# small preset.
set -euo pipefail
root="$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)"
build="${LVX_BUILD_DIR:-$root/build}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
source "$root/scripts/folders.sh"
lvx_check_folders "$root" "$build"

bash "$root/scripts/setup.sh"

jobs="${LVX_JOBS:-$(nproc)}"
# Only the three programs of the run and what they link: the command-line
# program and the stand-in server land in the build's tools folder, whose
# shell programs and props.json files the configure step writes, and the
# library generator writes the library. Header checks, graphical programs,
# tests and benchmarks are scripts/test.sh's.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DLVX_BUILD_TESTS=OFF -DLVX_BUILD_BENCH=OFF -DLVX_CHECK_HEADERS=OFF
cmake --build "$build" -j "$jobs" --target setupdesk-cli tesserad devicedbgen

# Everything of the run stays in one temporary folder: the design, the
# library, and the program's and the server's own files.
# Absolute: the programs run from another folder.
work="$(mktemp -d -- "${TMPDIR:-/tmp}/setupdesk-run.XXXXXX")"
work="$(CDPATH= cd -- "$work" && pwd)"
mkdir -p -- "$work/home" "$work/tmp" "$work/run" "$work/design"
chmod 700 -- "$work/run"
"$build/bin/devicedbgen" --preset small "$work/library" >/dev/null
# The library's marker file: it holds the device database and the library.
echo '<DeviceSupportLibrary displayName="Sample library"/>' > "$work/library/nordasample/devicesupport.xml"
cp -- "$root/cli/sample/sample.norda" "$work/design/sample.norda"

echo "run: the design, library and the programs' own files are in $work"

cli="$build/tools_5.50/setupdesk/setupdesk-cli"
run_cli() {
    (cd -- "$work/design" && env HOME="$work/home" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/run" \
        LVX_STANDIN_IDLE_MS=200 "$cli" "$@")
}
library="$work/library/nordasample/devicesupport.xml"
run_cli --version
echo "run: setupdesk-cli --build sample.norda --library $library"
status=0
run_cli --build sample.norda --library "$library" || status=$?
echo "run: setupdesk-cli ended with exit code $status."
if [ "$status" -eq 0 ]; then
    echo "run: the generated code is in $work/design/GeneratedSource:"
    ls -l -- "$work/design/GeneratedSource"
fi
exit "$status"
