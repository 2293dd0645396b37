#!/bin/sh
# Fake server that writes its lock and dies as soon as a client starts to
# connect, which it notices by the client creating the pipe folder under
# XDG_RUNTIME_DIR.
design=$2
printf 'HOSTNAME=%s\nPID=%s\nPIPE=fake-%s\nLIBRARIES=\nUSERNAME=%s\n' "$(uname -n)" $$ $$ "$(id -un)" > "$design.lock.tmp"
mv "$design.lock.tmp" "$design.lock"
i=0
while [ ! -d "$XDG_RUNTIME_DIR/lvx-pipes" ] && [ $i -lt 1500 ]; do sleep 0.02; i=$((i + 1)); done
exit 0
