#!/bin/sh
# Fake server: records its arguments, writes its lock a little after start
# (naming the pipe FAKE_SERVER_PIPE when set) and runs until the lock file is
# removed (at most about 30 s).
design=$2
for arg in "$@"; do printf '%s\n' "$arg"; done > "$design.args"
sleep 0.1
printf 'HOSTNAME=%s\nPID=%s\nPIPE=%s\nLIBRARIES=\nUSERNAME=%s\n' "$(uname -n)" $$ "${FAKE_SERVER_PIPE:-fake-$$}" "$(id -un)" > "$design.lock.tmp"
mv "$design.lock.tmp" "$design.lock"
i=0
while [ -e "$design.lock" ] && [ $i -lt 1500 ]; do sleep 0.02; i=$((i + 1)); done
