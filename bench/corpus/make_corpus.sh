#!/usr/bin/env bash
# Builds the benchmark corpus in DIR (made if missing): a copy of a header
# tree (default the whole of /usr/include, less the links that lead out of
# it), the first BINARY bytes of the largest shared library in
# /usr/lib/x86_64-linux-gnu (default 35 MB) and TEXT bytes of manual pages,
# unpacked, in name order (default 31 MB).
# Every benchmark that times the corpus builds it here, so their figures
# stay comparable; smaller arguments give a quick corpus of the same kinds.
# Prints the path of the library the binary was cut from.
# Usage: bench/corpus/make_corpus.sh DIR [HEADERS] [BINARY] [TEXT]
set -euo pipefail
dir=$1
headers=${2:-/usr/include}
binary=${3:-35000000}
text=${4:-31000000}
mkdir -p "$dir"
cp -r "$headers" "$dir/include"
# Links that lead out of the copied tree point nowhere now (clang's include
# folders); with no content to store, some peers count them as errors.
find "$dir/include" -xtype l -delete
library=$(ls -S /usr/lib/x86_64-linux-gnu/*.so* | sed -n 1p)
head -c "$binary" "$library" > "$dir/binary.so"
# Once head has its bytes the pipe closes and zcat fails: stop there rather
# than start a zcat for each of the thousands of pages left.
for page in $(ls /usr/share/man/man*/*.gz | sort); do
  zcat "$page" || break
done 2>/dev/null | head -c "$text" > "$dir/text.txt"
echo "$library"
