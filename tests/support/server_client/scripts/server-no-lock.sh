#!/bin/sh
# Fake server that never writes its lock: it leaves its process id in
# "<design>.pid" and runs until that file is removed (at most about 30 s).
design=$2
echo $$ > "$design.pid"
i=0
while [ -e "$design.pid" ] && [ $i -lt 1500 ]; do sleep 0.02; i=$((i + 1)); done
