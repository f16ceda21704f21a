#!/usr/bin/env bash
# Builds qarvo25 and runs it on a small example: a folder is archived, the
# archive listed and tested, and extracted again to compare with the
# originals.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j 2
bin=$PWD/build/release/qarvo25
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p example/docs out
printf 'hello, archive\n' > example/hello.txt
seq 1 20000 > example/docs/numbers.txt
head -c 65536 /dev/urandom > example/docs/noise.bin
run() { echo "+ qarvo25 $*"; "$bin" "$@"; }
run -version=step
run -add -directories example.zip "example/*.*"
run example.zip
run -test example.zip
run -extract -directories example.zip out/
diff -r example out/example && echo "extracted files match the originals"
