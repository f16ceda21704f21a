#!/usr/bin/env bash
# Builds the archive layer's library, links the CRC-32 benchmark against it
# and zlib, and runs it. Usage: bench/crc32/run.sh [mebibytes] [runs]
# Without arguments it runs twice: over 64 MiB, which streams from memory,
# and over 1 MiB, which stays in the processor's cache.
# BUILD_DIR picks the build directory (default build/release, configured
# with the release preset when missing). Under bench/speed/run.sh
# (BENCH_FIGURES set) the rates also go to its table.
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/figures.sh
build="${BUILD_DIR:-build/release}"
[ -f "$build/build.ninja" ] || cmake --preset release >/dev/null
cmake --build "$build" --target qarvo_zip -j 2 >/dev/null
g++ -std=c++20 -O2 -Wall -Wextra -Werror -I src bench/crc32/crc32_bench.cpp "$build/libqarvo_zip.a" -lz \
  -o "$build/crc32_bench"
# Table rows: | N-byte calls | R GB/s (ratio) for crc32Update, portable, zlib crc32, memcpy |
measure() {
  "$build/crc32_bench" "$@" | tee "$build/crc32_table"
  while IFS='|' read -r _ calls ours _ zlib copy _; do
    figure="CRC-32, $1 MiB in $(echo $calls)"   # echo trims the cell's spaces
    record "$figure/crc32Update/gbps" "${ours%% GB/s*}"
    record "$figure/zlib crc32/gbps" "${zlib%% GB/s*}"
    record "$figure/memcpy/gbps" "${copy%% GB/s*}"
  done < <(grep -- '-byte calls' "$build/crc32_table")
}
if [ $# -gt 0 ]; then
  measure "$@"
else
  measure 64 9
  echo
  measure 1 51
fi
