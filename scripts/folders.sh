# Sourced by the scripts that configure a build, before anything else runs.
# CMake reads a '\' in a path as a folder separator: it would configure or
# fill another folder than the one given, or stop on a missing one, before
# CMakeLists.txt (which refuses what else CMake cannot take) is read.
#   lvx_check_folders <folder>...
lvx_check_folders() {
  local folder
  for folder in "$@"; do
    if [[ $folder == *\\* ]]; then
      echo "The folder $folder holds a '\\', which CMake cannot take in a path: clone and build in folders" \
           "without ';', '[', ']', '#', '\"', '?' or '\\'." >&2
      exit 2
    fi
  done
}
