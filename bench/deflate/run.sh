#!/usr/bin/env bash
# Deflate benchmark: our compressor against zlib (linked, in process), and
# qarvo25 as a whole program against gzip and libdeflate-gzip, at levels 1,
# 5 and 9, on about 4 MB of text (licences and manual pages) and a 2 MB
# shared library, all in one run. Prints a Markdown table of medians and
# ratios; machines here are shared, so read the ratios. Under
# bench/speed/run.sh (BENCH_FIGURES set) the whole-program processor times
# also go to its table.
#
#   bash bench/deflate/run.sh            # library from build/release
#   BUILD=build-mine RUNS=7 bash bench/deflate/run.sh
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/figures.sh"
build=${BUILD:-$root/build/release}
case $build in /*) ;; *) build=$root/$build ;; esac
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target qarvo_codec qarvo25 >/dev/null 2>&1
for tool in gzip libdeflate-gzip; do
  command -v "$tool" >/dev/null || { echo "missing $tool (bash scripts/deps.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat /usr/share/common-licenses/* > "$work/text"
for page in $(ls /usr/share/man/man1/*.gz | sort); do
  zcat "$page" >> "$work/text"
  [ "$(stat -c %s "$work/text")" -ge 4000000 ] && break
done
head -c 4000000 "$work/text" > "$work/text.4mb" && mv "$work/text.4mb" "$work/text"
cp "$(readlink -f /usr/lib/x86_64-linux-gnu/libstdc++.so.6)" "$work/libstdc++.so"

g++ -O2 -std=c++20 -I"$root/src" "$root/bench/deflate/deflate_bench.cpp" "$build/libqarvo_codec.a" -lz \
    -o "$work/deflate_bench"
echo "date: $(date -u +%Y-%m-%d)  cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$work/deflate_bench" -r "${RUNS:-5}" -q "$build/qarvo25" "$work/text" "$work/libstdc++.so" | tee "$work/table"
# Table rows: | file (size) | level | 3 in-process columns | qarvo25 ms | gzip ms | libdeflate-gzip ms | ...
while IFS='|' read -r _ file level _ _ _ ours gzip libdeflate _; do
  figure="deflate, $(echo ${file%% (*}), level $(echo $level)"   # echo trims the cells' spaces
  record "$figure/qarvo25/cpu_ms" "$ours"
  record "$figure/gzip/cpu_ms" "$gzip"
  record "$figure/libdeflate-gzip/cpu_ms" "$libdeflate"
done < <(sed -n '3,$p' "$work/table")
