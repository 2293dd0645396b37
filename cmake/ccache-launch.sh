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
#
# The folders are data: any name (blanks, quotes, '#', '$', a leading '-')
# is compared as a plain string, never as a pattern.
set -euo pipefail
ccache="$1" source_root="$2" build_root="$3"
shift 3

# ccache expands $NAME in its settings once: the folder reaches it through a
# variable, so that a '$' in its name stays.
export LVX_CCACHE_BASEDIR="$source_root"
export CCACHE_BASEDIR='${LVX_CCACHE_BASEDIR}'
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

sum="$output.sum"
if [ -z "$depfile" ] || [ ! -f "$depfile" ]; then
  # Without the list of inputs a checksum could go stale: let ccache hash
  # the header itself.
  rm -f -- "$sum"
  exit 0
fi

# The inputs a make-style depfile names, one a line, as make and ninja read
# them: "targets: inputs" rules continued over lines by a final '\'; in a
# name "\ " is a blank, "\#" a '#' and "$$" a '$', and an odd run of
# backslashes before a blank halves. A newline cannot be written in one.
depfile_inputs() {
  LC_ALL=C awk '
    function backslashes(n,   s) { s = ""; while (n-- > 0) s = s "\\"; return s }
    function end_name() {
      if (have && !in_targets) print name
      name = ""; have = 0
    }
    BEGIN { in_targets = 1 }
    {
      sub(/\r$/, "")
      line = $0; n = length(line); continued = 0
      for (i = 1; i <= n; ) {
        c = substr(line, i, 1)
        if (c == "\\") {
          for (j = i; j <= n && substr(line, j, 1) == "\\"; j++) ;
          run = j - i; next_char = substr(line, j, 1)
          if (j > n) {
            name = name backslashes(run - 1); have = have || run > 1
            continued = 1
          } else if (next_char == " " && run % 2 == 1) {
            name = name backslashes((run - 1) / 2) " "; have = 1; j++
          } else if (next_char == " ") {
            name = name backslashes(run); have = 1; end_name(); j++
          } else if (next_char == "#") {
            name = name backslashes(run - 1) "#"; have = 1; j++
          } else {
            name = name backslashes(run); have = 1
          }
          i = j
        } else if (c == "$" && substr(line, i + 1, 1) == "$") {
          name = name "$"; have = 1; i += 2
        } else if (c == " " || c == "\t") {
          end_name(); i++
        } else if (c == ":" && in_targets && (i == n || substr(line, i + 1, 1) ~ /[ \t\\]/)) {
          have = 0; name = ""; in_targets = 0; i++
        } else {
          name = name c; have = 1; i++
        }
      }
      end_name()
      if (!continued) in_targets = 1
    }' "$1"
}

# Its input with the folders replaced by @SOURCE and @BUILD, the longer one
# first so that a build folder inside the source folder keeps its own mark.
strip_folders() {
  LC_ALL=C LVX_SOURCE="$source_root" LVX_BUILD="$build_root" awk '
    function replace_all(text, from, to,   out, at) {
      if (from == "") return text
      out = ""
      while ((at = index(text, from)) > 0) {
        out = out substr(text, 1, at - 1) to
        text = substr(text, at + length(from))
      }
      return out text
    }
    BEGIN {
      first = ENVIRON["LVX_BUILD"]; first_mark = "@BUILD"
      second = ENVIRON["LVX_SOURCE"]; second_mark = "@SOURCE"
      if (length(second) > length(first)) {
        first = second; first_mark = second_mark
        second = ENVIRON["LVX_BUILD"]; second_mark = "@BUILD"
      }
    }
    { print replace_all(replace_all($0, first, first_mark), second, second_mark) }'
}

# For each file named on a line of the input: the checksum of its content and
# its name, each with the folders left out, a tab between. Sorted by that
# name, so that where the clone lies among the other inputs (/home before
# /usr, /work after it) does not reorder them.
input_checksums() {
  local input checksum
  while IFS= read -r input; do
    checksum=$(strip_folders < "$input" | sha256sum) || return 1
    printf '%s\t%s\n' "${checksum%% *}" "$input"
  done | strip_folders | LC_ALL=C sort -t "$(printf '\t')" -k 2
}

compile_arguments() {
  local arg
  for arg in "${args[@]}"; do
    if [ "$arg" != "$output" ] && [ "$arg" != "$depfile" ]; then
      printf '%s\n' "$arg"
    fi
  done
}

# Written whole or not at all: ccache must never read a half-written sum.
partial="$sum.partial.$$"
trap 'rm -f -- "$partial"' EXIT
if {
  compile_arguments | strip_folders &&
    depfile_inputs "$depfile" | LC_ALL=C sort -u | input_checksums
} | sha256sum | cut -d' ' -f1 > "$partial"; then
  mv -f -- "$partial" "$sum"
else
  echo "ccache-launch.sh: no checksum for $output; ccache hashes the header itself" >&2
  rm -f -- "$sum"
fi
