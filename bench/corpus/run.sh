#!/usr/bin/env bash
# Times creating the corpus archive with qarvo25 -add at the default level,
# on every processor and with QARVO_THREADS=1, against Info-ZIP `zip -r -6`
# on the same corpus (bench/corpus/make_corpus.sh): the system include tree
# (/usr/include), a 35 MB binary (the first 35 MB of the largest shared
# library in /usr/lib/x86_64-linux-gnu) and 31 MB of text (manual pages,
# unpacked, in name order). Each contender runs as a whole process, in alternation;
# medians of wall and processor time, the peak resident memory
# (/usr/bin/time) and the archive's size. The table goes to standard output
# and to RESULTS.md beside this script.
# Usage: bench/corpus/run.sh [runs]
# BUILD_DIR picks the build directory (default build/release, configured
# with the release preset when missing).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build="${BUILD_DIR:-build/release}"
[ -f "$build/build.ninja" ] || cmake --preset release >/dev/null
cmake --build "$build" --target qarvo25 -j 2 >/dev/null
program="$(cd "$build" && pwd)/qarvo25"
for tool in zip /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
runs=${1:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QARVO_REGISTRY="$work/registry" HOME="$work" TZ=UTC

library=$(bash bench/corpus/make_corpus.sh "$work/corpus")
members=$(find "$work/corpus" | wc -l)
bytes=$(du -sb "$work/corpus" | cut -f1)

declare -A label=(
  [ours]="qarvo25 -add -directories (every processor)"
  [one]="qarvo25 -add -directories, QARVO_THREADS=1"
  [zip]="zip -r -6 -q"
)
order=(ours one zip)
command_of() {
  case $1 in
    ours) echo "$program -add -directories ../out.zip ./" ;;
    one) echo "env QARVO_THREADS=1 $program -add -directories ../out.zip ./" ;;
    zip) echo "zip -r -6 -q ../out.zip ." ;;
  esac
}
# One timed run: wall ms, processor ms, peak KB.
run() {
  rm -f "$work/out.zip"
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%U %S %M' -o "$work/time.txt" $(command_of "$1") >/dev/null
  end=$(date +%s%N)
  awk -v w=$(( (end - start) / 1000000 )) '{printf "%d %d %d\n", w, ($1 + $2) * 1000, $3}' "$work/time.txt"
}
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

cd "$work/corpus"
for c in "${order[@]}"; do run "$c" >/dev/null; done   # warm the cache
declare -A wall cpu peak size
for ((r = 0; r < runs; ++r)); do
  for c in "${order[@]}"; do
    read -r w p k < <(run "$c")
    wall[$c]+="$w"$'\n'
    cpu[$c]+="$p"$'\n'
    peak[$c]+="$k"$'\n'
    size[$c]=$(stat -c %s "$work/out.zip")
  done
done

zipWall=$(printf '%s' "${wall[zip]}" | median)
{
  echo "# Creating the corpus archive"
  echo
  echo "\`bench/corpus/run.sh $runs\` on $(date -u +%Y-%m-%d), $(nproc) processors"
  echo "($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), load before: $(cut -d' ' -f1-3 /proc/loadavg)."
  echo "Corpus: /usr/include, the first 35 MB of $(basename "$library"), 31 MB of manual pages;"
  echo "$members files and folders, $bytes bytes. Default level (qarvo25's 5, zip's 6);"
  echo "medians of $runs runs taken in alternation; peak resident memory is the largest seen."
  echo
  echo "| contender | wall ms | ratio to zip (wall) | processor ms | peak memory MB | archive bytes |"
  echo "|---|---|---|---|---|---|"
  for c in "${order[@]}"; do
    w=$(printf '%s' "${wall[$c]}" | median)
    p=$(printf '%s' "${cpu[$c]}" | median)
    k=$(printf '%s' "${peak[$c]}" | sort -n | tail -1)
    awk -v n="${label[$c]}" -v w="$w" -v z="$zipWall" -v p="$p" -v k="$k" -v s="${size[$c]}" \
      'BEGIN {printf "| %s | %d | %.2fx | %d | %.1f | %d |\n", n, w, w / z, p, k / 1024, s}'
  done
} | tee "$root/bench/corpus/RESULTS.md"
