#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the peers need, when
# any of them is missing. Safe to run again; does nothing when all is there.
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev python3 zip unzip 7zip libarchive-tools
          gzip zlib1g-dev libdeflate-tools libdeflate-dev libstorm-dev strace
          man-db groff-base dpkg-dev lintian tar sharutils mpack macutils uudeview dosbox
          g++-mingw-w64-x86-64-posix wine wine64)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq </dev/null
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
