#!/bin/sh
# Fake server that cannot start: like a real one it writes why into the
# server log (a line of another process after it), then exits with 1.
log="$XDG_CACHE_HOME/lvx/tesserad.log"
mkdir -p "$(dirname "$log")"
printf '2024-05-17T09:41:07.125Z [%s] Cannot listen on "/run/x": No space left on device\n' $$ >> "$log"
printf '2024-05-17T09:41:07.126Z [1%s] Holding design /other.norda\n' $$ >> "$log"
exit 1
