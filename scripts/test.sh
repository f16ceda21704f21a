#!/usr/bin/env bash
# Builds and runs every test: qarvo25.exe and its self-extractor for Windows
# first (the Linux builds carry that stub rather than cross-build their
# own), then the optimised build, whose tests include the .exe's under Wine,
# then the same suites under AddressSanitizer and UndefinedBehaviorSanitizer
# (without Wine: the .exe is the same either way).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j 2
windows_exe=$PWD/build/windows/qarvo25.exe
windows_stub=$PWD/build/windows/qarvo25_sfx_win.exe
for preset in release asan; do
  if [ "$preset" = release ]; then
    cmake --preset release -DQARVO_WINDOWS_EXE="$windows_exe" -DQARVO_WINDOWS_STUB="$windows_stub" >/dev/null
  else
    cmake --preset "$preset" -DQARVO_WINDOWS_STUB="$windows_stub" >/dev/null
  fi
  cmake --build --preset "$preset" -j 2
  ctest --preset "$preset" </dev/null
done
