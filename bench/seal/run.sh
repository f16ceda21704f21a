#!/usr/bin/env bash
# Times test and extract of a corpus archive sealed against the same archive
# unsealed, in one run. Usage: bench/seal/run.sh [runs] [--write]
# BUILD_DIR picks the build directory (default build/release, configured
# with the release preset when missing).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${BUILD_DIR:-build/release}"
[ -f "$build/build.ninja" ] || cmake --preset release >/dev/null
cmake --build "$build" --target qarvo25 -j 2 >/dev/null
runs="${1:-9}"
shift || true
python3 bench/seal/bench_seal.py "$build/qarvo25" --runs "$runs" "$@"
