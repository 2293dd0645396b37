#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks need.
# Does nothing when all of them are present; runs apt-get update once otherwise.
set -euo pipefail

packages=(
  build-essential clang libclang-rt-14-dev libfuzzer-14-dev llvm cmake ninja-build ccache mold pkg-config git make
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-5compat-dev libgl-dev
  libxerces-c-dev
  libthrift-dev thrift-compiler
  libboost-dev libboost-filesystem-dev libboost-program-options-dev
  libgit2-dev zlib1g-dev libquazip1-qt6-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  bison flex
  python3
  xvfb xauth qt6-qpa-plugins fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
