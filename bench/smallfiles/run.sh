#!/usr/bin/env bash
# Times adding a tree of tiny files (default 65,436: directories of 1024
# files of a few dozen bytes each) with qarvo25 -add (on every processor,
# and with QARVO_THREADS=1) against Info-ZIP `zip -r -q` and
# `bsdtar -c --format zip` on the same tree, each started as a whole
# process, in alternation, medians of the runs; then counts the system
# calls each makes per file (strace -c -f, one more run of each). The table
# goes to standard output and to RESULTS.md beside this script.
# Usage: bench/smallfiles/run.sh [files] [runs]
# BUILD_DIR picks the build directory (default build/release, configured
# with the release preset when missing). Needs strace, zip and bsdtar.
# Under bench/speed/run.sh (BENCH_FIGURES set) the figures go to its table
# and RESULTS.md is left as it is.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
source bench/figures.sh
results="$root/bench/smallfiles/RESULTS.md"
[ -z "${BENCH_FIGURES:-}" ] || results=/dev/null
build="${BUILD_DIR:-build/release}"
[ -f "$build/build.ninja" ] || cmake --preset release >/dev/null
cmake --build "$build" --target qarvo25 -j 2 >/dev/null
program="$(cd "$build" && pwd)/qarvo25"
for tool in strace zip bsdtar; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
files=${1:-65436}
runs=${2:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QARVO_REGISTRY="$work/registry" HOME="$work" TZ=UTC

python3 - "$work/t" "$files" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    d = os.path.join(root, "d%03d" % (i // 1024))
    if i % 1024 == 0:
        os.makedirs(d)
    with open(os.path.join(d, "f%05d.txt" % i), "w") as f:
        f.write("file %d of the tree, a line of text\n" % i * (1 + i % 3))
PY

now() { date +%s%N; }
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

declare -A label=(
  [ours]="qarvo25 -add -directories (every processor)"
  [one]="qarvo25 -add -directories, QARVO_THREADS=1"
  [zip]="zip -r -q"
  [bsdtar]="bsdtar -c --format zip"
)
order=(ours one zip bsdtar)
command_of() {
  case $1 in
    ours) echo "$program -add -directories out.zip t/" ;;
    one) echo "env QARVO_THREADS=1 $program -add -directories out.zip t/" ;;
    zip) echo "zip -r -q out.zip t" ;;
    bsdtar) echo "bsdtar -c --format zip -f out.zip t" ;;
  esac
}
run() { rm -f out.zip; $(command_of "$1") >/dev/null; }

cd "$work"
for c in "${order[@]}"; do run "$c"; done   # warm the cache
declare -A times
for ((r = 0; r < runs; ++r)); do
  for c in "${order[@]}"; do
    start=$(now); run "$c"; end=$(now)
    times[$c]+="$(( (end - start) / 1000000 ))"$'\n'
  done
done
declare -A calls
for c in "${order[@]}"; do
  rm -f out.zip
  strace -f -c -o strace.txt $(command_of "$c") >/dev/null
  # Columns: % time, seconds, usecs/call, calls, [errors,] syscall.
  calls[$c]=$(awk '$NF == "total" {print $4}' strace.txt)
  cp strace.txt "strace-$c.txt"
done

{
  echo "# Adding many small files"
  echo
  echo "\`bench/smallfiles/run.sh $files $runs\` on $(date -u +%Y-%m-%d), $(nproc) processors"
  echo "($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), load before: $(cut -d' ' -f1-3 /proc/loadavg)."
  echo "A tree of $files files of 36 to 108 bytes in directories of 1024; each contender"
  echo "writes a new archive of the whole tree, output to /dev/null; wall time, median of $runs"
  echo "runs taken in alternation; system calls from one more run under \`strace -c -f\`."
  echo
  echo "| contender | median ms | ratio to zip -r -q | system calls per file |"
  echo "|---|---|---|---|"
  for c in "${order[@]}"; do
    m=$(printf '%s' "${times[$c]}" | median)
    z=$(printf '%s' "${times[zip]}" | median)
    per=$(awk -v k="${calls[$c]}" -v f="$files" 'BEGIN {printf "%.1f", k / f}')
    awk -v n="${label[$c]}" -v m="$m" -v z="$z" -v k="$per" \
      'BEGIN {printf "| %s | %d | %.2fx | %s |\n", n, m, m / z, k}'
    record "small files add/${label[$c]}/wall_ms" "$m"
    record "small files add/${label[$c]}/calls_per_file" "$per"
  done
  echo
  echo "qarvo25's calls on one thread, by kind (per file):"
  echo
  echo '```'
  awk -v f="$files" 'NR > 2 && $1 !~ /^-/ && $NF != "total" {printf "%-12s %6.2f\n", $NF, $4 / f}' \
    strace-one.txt | sort -k2 -rn | head -12
  echo '```'
} | tee "$results"
