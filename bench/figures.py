"""The Python side of bench/figures.sh: when bench/speed/run.sh runs a
benchmark it sets BENCH_FIGURES to a file, and the benchmark appends its key
figures there as "figure/contender/measure value" lines. Run alone, a
benchmark records nothing."""
import os


def record(key, value):
    path = os.environ.get("BENCH_FIGURES")
    if path:
        with open(path, "a") as out:
            out.write(f"{key} {value}\n")
