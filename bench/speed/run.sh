#!/usr/bin/env bash
# The speed benchmark: every figure of the speed work against the peers in
# one run on the same machine state (whole-program contests on the corpus
# with zip, unzip, bsdtar and 7zz, then the focused benchmarks under bench/
# with gzip, libdeflate and zlib), and one Markdown table of ratios with the
# goals met or not (speed.py beside this script does the work).
# Usage: bench/speed/run.sh [runs]     (default 3; medians of the runs)
#        QUICK=1 bench/speed/run.sh    (one run each, a small corpus, for
#                                       trying the script; RESULTS.md untouched)
# A full run prepends its table to RESULTS.md beside this script. BUILD_DIR
# picks the build directory (default build/release, configured with the
# release preset when missing). Never run two benchmarks at once: they share
# the processors they time.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${BUILD_DIR:-build/release}"
# Every peer before anything is built, so a missing one fails at once.
for tool in zip unzip bsdtar 7zz gzip libdeflate-gzip libdeflate-gunzip strace g++ python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/deps.sh installs it)" >&2; exit 1; }
done
[ -f "$build/build.ninja" ] || cmake --preset release >/dev/null
cmake --build "$build" --target qarvo25 -j 2 >/dev/null
quick=${QUICK:-0}
runs=${1:-3}
[ "$quick" = 1 ] && runs=1
python3 bench/speed/speed.py "$build/qarvo25" "$runs" "$quick"
