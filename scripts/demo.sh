#!/usr/bin/env bash
# Builds qarvo25 and runs it on a small example: an archive of a folder is
# listed, tested and extracted. Until qarvo25 writes archives itself, the
# example archive is made with Python's zipfile.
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
python3 - <<'PY'
import os, zipfile
with zipfile.ZipFile("example.zip", "w", zipfile.ZIP_DEFLATED) as z:
    for root, _, files in os.walk("example"):
        for name in sorted(files):
            path = os.path.join(root, name)
            z.write(path, os.path.relpath(path, "example"))
PY
run() { echo "+ qarvo25 $*"; "$bin" "$@"; }
run -version=step
run example.zip
run -test example.zip
run -extract -directories example.zip out/
diff -r example out && echo "extracted files match the originals"
