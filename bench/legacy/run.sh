#!/usr/bin/env bash
# Legacy methods benchmark. DCL implode and explode against our deflate at
# level 5 (and our inflate) on the same files; explode and unshrink against
# `unzip -t` on ZIP files whose members the test encoders made from the
# same files. Medians of several runs; machines here are shared, so read
# the ratios.
#
#   bash bench/legacy/run.sh             # library from build/release
#   BUILD=build-mine RUNS=7 bash bench/legacy/run.sh
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build/release}
case $build in /*) ;; *) build=$root/$build ;; esac
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target qarvo_codec qarvo_zip >/dev/null 2>&1
runs=${RUNS:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat /usr/share/common-licenses/* > "$work/text"
for page in $(ls /usr/share/man/man1/*.gz | sort); do
  zcat "$page" >> "$work/text"
  [ "$(stat -c %s "$work/text")" -ge 2000000 ] && break
done
head -c 2000000 "$work/text" > "$work/text.2mb" && mv "$work/text.2mb" "$work/text"
head -c 2000000 "$(readlink -f /usr/lib/x86_64-linux-gnu/libstdc++.so.6)" > "$work/library"

g++ -O2 -std=c++20 -I"$root/src" -I"$root/tests" "$root/bench/legacy/legacy_bench.cpp" \
    "$build/libqarvo_codec.a" "$build/libqarvo_zip.a" "$build/libqarvo_console.a" "$build/libqarvo_platform.a" \
    -o "$work/legacy_bench"
echo "date: $(date -u +%Y-%m-%d)  cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$work/legacy_bench" -r "$runs" "$work/text" "$work/library"

echo
echo "| file | method | ours ms | unzip -t ms | ours / unzip |"
echo "|---|---|---|---|---|"
mkdir "$work/zips"
"$work/legacy_bench" -r "$runs" -z "$work/zips" "$work/text" "$work/library" | while read -r _ base _ explode _ unshrink; do
  for kind in imploded shrunk; do
    ours=$([ $kind = imploded ] && echo "$explode" || echo "$unshrink")
    times=()
    for ((i = 0; i < runs; i++)); do
      start=$(date +%s%N)
      unzip -tqq "$base.$kind.zip" >/dev/null
      times+=($(( ($(date +%s%N) - start) / 1000 )))
    done
    median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
    awk -v f="$(basename "$base")" -v k="$kind" -v o="$ours" -v u="$median" \
      'BEGIN { printf "| %s | %s | %.1f | %.1f | %.2f |\n", f, k, o, u / 1000, o / (u / 1000) }'
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
