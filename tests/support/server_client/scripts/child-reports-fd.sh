#!/bin/sh
# Fake query tool or server that tells whether the descriptor PROBE_FD was
# handed down to it: as a query tool it prints PROBE_FD=<state>, as a server
# it writes the state to "<design>.fd" and exits with 1.
if [ -e "/proc/$$/fd/$PROBE_FD" ]; then state=inherited; else state=closed; fi
if [ "$1" = "--alltools" ]; then
    printf 'PROBE_FD=%s\n' "$state"
    exit 0
fi
printf '%s\n' "$state" > "$2.fd"
exit 1
