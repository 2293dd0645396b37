#!/bin/sh
# Fake query tool that names the server but then fails.
tools=$(cd "$(dirname "$0")/.." && pwd)
printf 'ZV_TOOL_tesserad_EXE_ABS=%s/tesserad/tesserad\n' "$tools"
exit 2
