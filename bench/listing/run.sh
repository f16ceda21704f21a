#!/usr/bin/env bash
# Times the view listing of an archive of 65,535 members against `unzip -l`
# on the same archive, in one run. Usage: bench/listing/run.sh [runs]
# BUILD_DIR picks the build directory (default build/release, configured
# with the release preset when missing).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${BUILD_DIR:-build/release}"
[ -f "$build/build.ninja" ] || cmake --preset release >/dev/null
cmake --build "$build" --target qarvo25 -j 2 >/dev/null
python3 bench/listing/bench_listing.py "$build/qarvo25" "$@"
