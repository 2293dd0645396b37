#!/usr/bin/env bash
# Prints the slowest steps of the last build and their total, read from the
# build folder's .ninja_log: whoever adds heavy code sees what it costs.
#   scripts/build-report.sh [build folder] [how many steps]
# Times are wall-clock seconds per step; under a parallel build they include
# waiting for a core, so compare steps of one build with each other.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-test}"
count="${2:-25}"
log="$build/.ninja_log"
if [ ! -f "$log" ]; then
  echo "build-report: no $log; build first" >&2
  exit 1
fi
# The log keeps earlier builds too; a step rebuilt later appears again, and
# the newest entry of each output counts.
awk -v count="$count" '
  /^#/ { next }
  { start[$4] = $1; end[$4] = $2 }
  END {
    total = 0; steps = 0
    for (out in end) {
      ms = end[out] - start[out]; total += ms; steps++
      printf "%8.1f s  %s\n", ms / 1000, out | "sort -rn | head -n " count
    }
    close("sort -rn | head -n " count)
    printf "%d steps, %.1f s of step time in all\n", steps, total / 1000
  }' "$log"
