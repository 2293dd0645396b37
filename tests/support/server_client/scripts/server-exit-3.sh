#!/bin/sh
# Fake server that finds the design held by another server and exits with 3.
# It records its process id in <design>.pid first.
echo $$ > "$2.pid"
exit 3
