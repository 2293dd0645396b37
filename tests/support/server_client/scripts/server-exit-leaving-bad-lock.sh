#!/bin/sh
# Fake server that leaves its process id in "<design>.pid" and a lock file
# that is not one, and fails at once.
design=$2
echo $$ > "$design.pid.part"
mv "$design.pid.part" "$design.pid"
echo "not a lock" > "$design.lock"
exit 1
