#!/usr/bin/env bash
# Prints the slowest steps of the last build and their total, read from the
# build folder's .ninja_log: whoever adds heavy code sees what it costs.
#   scripts/build-report.sh [build folder] [how many steps]
# Times are wall-clock seconds per step; under a parallel build they include
# waiting for a core, so compare steps of one build with each other.
set -euo pipefail
root="$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)"
build="${1:-$root/build-test}"
# Absolute: awk takes an operand that starts "name=" for an assignment.
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
count="${2:-25}"
case "$count" in
  '' | *[!0-9]*) echo "build-report: the number of steps must be a whole number, not '$count'" >&2; exit 2 ;;
esac
log="$build/.ninja_log"
if [ ! -f "$log" ]; then
  echo "build-report: no $log; build first" >&2
  exit 1
fi
# The log keeps earlier builds too; a step rebuilt later appears again, and
# the newest entry of each output counts. Its fields are tab-separated: an
# output's name may hold blanks.
newest_steps() {
  awk -F '\t' '
    /^#/ { next }
    { start[$4] = $1; end[$4] = $2 }
    END { for (out in end) printf "%d\t%s\n", end[out] - start[out], out }' "$log"
}
# awk rather than head reads to the end, so that sort never meets a closed pipe.
newest_steps | sort -rn |
  awk -F '\t' -v count="$count" 'NR <= count { printf "%8.1f s  %s\n", $1 / 1000, $2 }'
newest_steps |
  awk -F '\t' '{ total += $1; steps++ } END { printf "%d steps, %.1f s of step time in all\n", steps, total / 1000 }'
