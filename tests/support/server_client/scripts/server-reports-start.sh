#!/bin/sh
# Fake server that reports how it was started and fails: "<design>.start"
# gets its process id, its process group and where its standard input,
# output and error lead, one per line.
report=$2.start
pid=$$
group=$(cut -d ' ' -f 5 "/proc/$pid/stat")
in=$(readlink "/proc/$pid/fd/0")
out=$(readlink "/proc/$pid/fd/1")
err=$(readlink "/proc/$pid/fd/2")
printf '%s\n%s\n%s\n%s\n%s\n' "$pid" "$group" "$in" "$out" "$err" > "$report.part"
mv "$report.part" "$report"
exit 1
