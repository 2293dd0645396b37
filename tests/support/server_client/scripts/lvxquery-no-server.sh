#!/bin/sh
# Fake query tool whose list does not name the server.
printf 'ZV_TOOL_other_EXE_ABS=/tools/other/other\n'
