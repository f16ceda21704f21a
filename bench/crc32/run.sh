#!/usr/bin/env bash
# Builds the archive layer's library, links the CRC-32 benchmark against it
# and zlib, and runs it. Usage: bench/crc32/run.sh [mebibytes] [runs]
# Without arguments it runs twice: over 64 MiB, which streams from memory,
# and over 1 MiB, which stays in the processor's cache.
# BUILD_DIR picks the build directory (default build/release, configured
# with the release preset when missing).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${BUILD_DIR:-build/release}"
[ -f "$build/build.ninja" ] || cmake --preset release >/dev/null
cmake --build "$build" --target qarvo_zip -j 2 >/dev/null
g++ -std=c++20 -O2 -Wall -Wextra -Werror -I src bench/crc32/crc32_bench.cpp "$build/libqarvo_zip.a" -lz \
  -o "$build/crc32_bench"
if [ $# -gt 0 ]; then
  "$build/crc32_bench" "$@"
else
  "$build/crc32_bench" 64 9
  echo
  "$build/crc32_bench" 1 51
fi
