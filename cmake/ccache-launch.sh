#!/usr/bin/env bash
# Compiler launcher: runs one compile through ccache, keyed so that a clone
# of the same commit in another folder hits the cache.
#   ccache-launch.sh <ccache> <source folder> <build folder> <compiler> <args>...
#
# ccache rewrites paths under the source folder, does not hash the working
# folder and accepts our precompiled headers. A precompiled header names the
# folder it was made in, though, so for each one this also writes
# <header>.pch.sum: a checksum of every file the header was made from and of
# the compile arguments, with both folders left out. ccache hashes that file
# in place of the precompiled header (pch_external_checksum). It is written
# in the same build step as the header, so it is never older than it.
set -euo pipefail
ccache="$1" source_root="$2" build_root="$3"
shift 3

export CCACHE_BASEDIR="$source_root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_PCH_EXTSUM=1
"$ccache" "$@"

output="" depfile=""
args=("$@")
for ((i = 0; i + 1 < ${#args[@]}; i++)); do
  case "${args[i]}" in
    -o) output="${args[i + 1]}" ;;
    -MF) depfile="${args[i + 1]}" ;;
  esac
done
case "$output" in
  *.pch | *.gch) ;;
  *) exit 0 ;;
esac

if [ -z "$depfile" ] || [ ! -f "$depfile" ]; then
  # Without the list of inputs a checksum could go stale: let ccache hash
  # the header itself.
  rm -f "$output.sum"
  exit 0
fi
strip_folders() { LC_ALL=C sed -e "s#${build_root}#@BUILD#g" -e "s#${source_root}#@SOURCE#g"; }
{
  printf '%s\n' "${args[@]}" | grep -vx -e "$output" -e "$depfile" | strip_folders
  # "target: input input \" lines; the inputs in name order.
  sed -e '1s/^[^:]*://' -e 's/\\$//' "$depfile" | tr ' ' '\n' | grep -v '^$' | LC_ALL=C sort -u |
    while read -r input; do
      strip_folders < "$input" | sha256sum
    done
} | sha256sum | cut -d' ' -f1 > "$output.sum"
