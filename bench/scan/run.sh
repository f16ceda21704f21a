#!/usr/bin/env bash
# Times the directory scan of the add command on a tree of empty files
# (default 65,535 in directories of 256, every name unique, so that path
# mode none keeps them all) against find and Info-ZIP zip on the same tree,
# in one run, each contender started as a process and timed as a whole, in
# alternation, medians of the runs. Then our scan alone on trees of a
# quarter, a half and all of the files, to show that the cost per file
# stays flat. Usage: bench/scan/run.sh [files] [runs]
# BUILD_DIR picks the build directory (default build/release, configured
# with the release preset when missing).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${BUILD_DIR:-build/release}"
[ -f "$build/build.ninja" ] || cmake --preset release >/dev/null
cmake --build "$build" --target qarvo_select -j 2 >/dev/null
# The scan's layer, then the layers below it, each after those that use it.
g++ -std=c++20 -O2 -Wall -Wextra -Werror -I src bench/scan/scan_bench.cpp "$build/libqarvo_select.a" \
  "$build/libqarvo_zip.a" "$build/libqarvo_codec.a" "$build/libqarvo_console.a" "$build/libqarvo_platform.a" \
  -o "$build/scan_bench"
bench="$(cd "$build" && pwd)/scan_bench"
files=${1:-65535}
runs=${2:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_tree() {   # make_tree <dir> <files>
  python3 - "$1" "$2" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    d = os.path.join(root, "d%03d" % (i // 256))
    if i % 256 == 0:
        os.makedirs(d)
    open(os.path.join(d, "f%05d.dat" % i), "w").close()
PY
}

now() { date +%s%N; }
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

make_tree "$work/t" "$files"
cd "$work"
declare -A label=(
  [ours]="qarvo25 scan (found order)"
  [sorted]="qarvo25 scan (kept in name order)"
  [find]="find -type f -printf size,time,path"
  [zipsf]="zip -r -sf (Info-ZIP, list only)"
  [zip]="zip -r -q -0 (Info-ZIP, whole archive)"
)
order=(ours sorted find zipsf zip)
run() {
  case $1 in
    ours) "$bench" "t/*" 0 1 >/dev/null ;;
    sorted) "$bench" "t/*" 2 1 >/dev/null ;;
    find) find t -type f -printf '%s %T@ %p\n' >/dev/null ;;
    zipsf) zip -r -sf list.zip t >/dev/null ;;
    zip) rm -f out.zip; zip -r -q -0 out.zip t ;;
  esac
}
echo "found: $("$bench" "t/*" 0 1)"
for c in "${order[@]}"; do run "$c"; done   # warm the cache
declare -A times
for ((r = 0; r < runs; ++r)); do
  for c in "${order[@]}"; do
    start=$(now); run "$c"; end=$(now)
    times[$c]+="$(( (end - start) / 1000000 ))"$'\n'
  done
done
declare -A med
for c in "${order[@]}"; do med[$c]=$(printf '%s' "${times[$c]}" | median); done
echo
echo "| contender | median ms | ratio to our scan |"
echo "|---|---|---|"
for c in "${order[@]}"; do
  awk -v n="${label[$c]}" -v m="${med[$c]}" -v o="${med[ours]}" \
    'BEGIN {printf "| %s | %d | %.2fx |\n", n, m, m / o}'
done

echo
echo "| files | our scan, median of $runs (in process) | microseconds per file |"
echo "|---|---|---|"
for n in $((files / 4)) $((files / 2)) "$files"; do
  rm -rf s; make_tree s "$n"
  "$bench" "s/*" 0 1 >/dev/null
  out=$("$bench" "s/*" 0 "$runs")
  secs=$(sed 's/.*median \([0-9.]*\) s/\1/' <<<"$out")
  awk -v n="$n" -v s="$secs" 'BEGIN {printf "| %d | %.3f s | %.2f |\n", n, s, s * 1e6 / n}'
done
