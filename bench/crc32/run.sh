#!/usr/bin/env bash
# Builds the archive layer's library, links the CRC-32 benchmark against it
# and zlib, and runs it. Usage: bench/crc32/run.sh [mebibytes] [runs]
# BUILD_DIR picks the build directory (default build/release, configured
# with the release preset when missing).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${BUILD_DIR:-build/release}"
[ -f "$build/build.ninja" ] || cmake --preset release >/dev/null
cmake --build "$build" --target qarvo_zip -j 2 >/dev/null
g++ -std=c++20 -O2 -Wall -Wextra -Werror -I src bench/crc32/crc32_bench.cpp "$build/libqarvo_zip.a" -lz \
  -o "$build/crc32_bench"
"$build/crc32_bench" "$@"
