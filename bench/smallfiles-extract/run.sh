#!/usr/bin/env bash
# Times the extraction of an archive of 65,436 tiny files: qarvo25 -extract
# against Info-ZIP `unzip -q` and `bsdtar -x` on the same archive, in one
# run, and counts each one's system calls per file.
# Usage: bench/smallfiles-extract/run.sh [runs] [earlier qarvo25]
# BUILD_DIR picks the build directory (default build/release, configured
# with the release preset when missing).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${BUILD_DIR:-build/release}"
[ -f "$build/build.ninja" ] || cmake --preset release >/dev/null
cmake --build "$build" --target qarvo25 -j 2 >/dev/null
python3 bench/smallfiles-extract/bench_extract.py "$build/qarvo25" "$@"
