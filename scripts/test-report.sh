#!/usr/bin/env bash
# Prints the slowest entries of the last ctest run in a build folder and
# their times, read from ctest's own record of that run
# (Testing/Temporary/LastTest.log): whoever adds a heavy test sees what it
# costs.
#   scripts/test-report.sh [build folder] [how many entries]
# Times are wall-clock seconds per entry; under ctest -j they include waiting
# for a core, so compare entries of one run with each other.
set -euo pipefail
root="$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)"
build="${1:-$root/build-test}"
# Absolute: no name of it is read as an option.
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
count="${2:-25}"
case "$count" in
  '' | *[!0-9]*) echo "test-report: the number of entries must be a whole number, not '$count'" >&2; exit 2 ;;
esac
log="$build/Testing/Temporary/LastTest.log"
if [ ! -f "$log" ]; then
  echo "test-report: no $log; run ctest in that folder first" >&2
  exit 1
fi
# An entry's block starts "<n>/<m> Test: <name>" and ends with the line
# "\"<name>\" end time: ...". Between them the entry's own output is copied
# as it was printed, so that it may hold lines that look like ctest's: the
# last "Test time" and "Test Passed."/"Test Failed." before the block's end
# are ctest's.
report="$(awk '
  function finish() {
    if (name != "") printf "%10.2f s  %s%s\n", seconds, name, (status == "Passed" ? "" : "  (" status ")")
    name = ""
  }
  name == "" && /^[0-9]+\/[0-9]+ Test: / {
    name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name)
    seconds = 0; status = "not finished"
    next
  }
  name == "" { next }
  /^Test time = +[0-9.]+ sec$/ { seconds = $4 + 0; next }
  /^Test (Passed|Failed)\.$/ { status = substr($2, 1, length($2) - 1); next }
  index($0, "\"" name "\" end time: ") == 1 { finish() }
' < "$log" | sort -rn -k1,1)"
entries=0
if [ -n "$report" ]; then
  entries="$(printf '%s\n' "$report" | wc -l)"
fi
shown=$(( count < entries ? count : entries ))
started="$(sed -n 's/^Start testing: //p' "$log" | sed -n 1p)"
echo "test-report: the slowest $shown of $entries entries of the ctest run started ${started:-at an unknown time}:"
if [ "$shown" -gt 0 ]; then
  printf '%s\n' "$report" | sed -n "1,${shown}p"
fi
