#!/bin/sh
# Fake server that finds the design held by another server: it exits with 3
# while that other server is still writing its lock file.
design=$2
(
    sleep 0.1
    printf 'HOSTNAME=other-server\nPID=4242\nPIPE=other-pipe\nLIBRARIES=/libs/x;\nUSERNAME=someone\n' > "$design.lock.tmp"
    mv "$design.lock.tmp" "$design.lock"
) &
exit 3
