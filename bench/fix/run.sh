#!/usr/bin/env bash
# Times the rebuild of a ~200 MB archive whose central directory is gone,
# qarvo25 -fix against Info-ZIP `zip -FF` on the same input, in one run.
# Usage: bench/fix/run.sh [runs]
# BUILD_DIR picks the build directory (default build/release, configured
# with the release preset when missing).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${BUILD_DIR:-build/release}"
[ -f "$build/build.ninja" ] || cmake --preset release >/dev/null
cmake --build "$build" --target qarvo25 -j 2 >/dev/null
python3 bench/fix/bench_fix.py "$build/qarvo25" "$@"
