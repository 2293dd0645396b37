#!/bin/sh
# Fake query tool: a tool list with CR LF line ends, blank lines, a line that
# is no variable, a duplicate name and a value holding '='.
[ "$1" = "--alltools" ] || exit 9
tools=$(cd "$(dirname "$0")/.." && pwd)
printf 'LVX_TOOLS_VERSION=3.1\r\n'
printf '\r\n'
printf 'not a variable\r\n'
printf 'ZV_TOOL_tesserad_EXE_ABS=%s/tesserad/tesserad\r\n' "$tools"
printf 'ZV_TOOL_tesserad_EXE_ABS=/elsewhere/tesserad\n'
printf 'ZV_TOOL_EQ_EXE_ABS=/a=b/c==\n'
