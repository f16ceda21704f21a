"""What the Python benchmarks share. record() is the Python side of
bench/figures.sh: when bench/speed/run.sh runs a benchmark it sets
BENCH_FIGURES to a file, and the benchmark appends its key figures there as
"figure/contender/measure value" lines; run alone, a benchmark records
nothing. timed() times one whole-program run."""
import os
import resource
import subprocess
import time


def record(key, value):
    path = os.environ.get("BENCH_FIGURES")
    if path:
        with open(path, "a") as out:
            out.write(f"{key} {value}\n")


def timed(command, cwd):
    """Wall and processor seconds of one whole-program run; a failing
    contender stops the benchmark rather than timing an error."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
