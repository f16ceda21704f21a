#!/usr/bin/env bash
# Times qarvo25.exe under Wine against the Linux build on the same tree:
# add (a new archive, deflate at the default level) and extract (with the
# folders), in one run, alternating. Wine is not Windows: the figures say
# what the Wine layer costs, not how fast the program is on Windows.
# Usage: bench/windows/run.sh [runs]
# Builds build/windows (the windows preset) and build/release when missing;
# the Wine prefix is build/windows/bench-prefix, made on first use.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -f build/windows/build.ninja ] || cmake --preset windows >/dev/null
cmake --build --preset windows -j 2 >/dev/null
[ -f build/release/build.ninja ] || cmake --preset release >/dev/null
cmake --build build/release --target qarvo25 -j 2 >/dev/null
export WINEPREFIX=$PWD/build/windows/bench-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
[ -d "$WINEPREFIX" ] || wineboot --init </dev/null >/dev/null 2>&1
# One server and Wine's background programs for the whole job, started
# without the job's pipes and stopped at its end.
wineserver --persistent </dev/null >/dev/null 2>&1 || true
wine cmd /c rem </dev/null >/dev/null 2>&1
trap 'wineserver --kill' EXIT
python3 bench/windows/bench_windows.py build/release/qarvo25 build/windows/qarvo25.exe "$@"
