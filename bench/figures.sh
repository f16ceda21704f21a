# Sourced by the benchmarks that bench/speed/run.sh runs. It sets
# BENCH_FIGURES to a file, and each benchmark appends its key figures there
# as "figure/contender/measure value" lines beside its own report, so that
# the speed table never parses prose. Run alone, a benchmark records nothing.
record() { [ -z "${BENCH_FIGURES:-}" ] || echo "$1 $2" >> "$BENCH_FIGURES"; }
