#!/usr/bin/env bash
# Builds qarvo25 and runs it on a small example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j 2
bin=build/release/qarvo25
echo "+ qarvo25 -version=step"
"$bin" -version=step
