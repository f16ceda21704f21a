#!/usr/bin/env python3
"""Seal benchmark: test and extract of the same corpus archive, sealed and
unsealed, in one run.

The corpus is a folder of licence texts, manual pages and programs from
/usr (about 20 MB, text and binary); qarvo25 adds it twice at the default
level, once plainly and once with -authenticity, so the two archives hold
the same compressed data and differ only in the seal. Each archive is
tested, and extracted into an empty folder, RUNS times in alternation with
the other; the figures are medians and the ratio sealed / unsealed is what
to compare, since the machine is shared. With --write the results go to
RESULTS.md beside this script.

usage: bench_seal.py QARVO25 [--runs N] [--write]
"""
import argparse
import datetime
import glob
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS_LIMIT = 20_000_000


def make_corpus(folder):
    os.makedirs(folder)
    total = 0
    sources = (sorted(glob.glob("/usr/share/common-licenses/*")) + sorted(glob.glob("/usr/share/man/man1/*"))
               + sorted(glob.glob("/usr/bin/*")))
    for index, path in enumerate(sources):
        if total > CORPUS_LIMIT or not os.path.isfile(path) or os.path.islink(path):
            continue
        target = os.path.join(folder, "%05d-%s" % (index, os.path.basename(path)))
        shutil.copyfile(path, target)
        total += os.path.getsize(target)
    return total


def run(program, args, cwd, env):
    start = time.perf_counter()
    result = subprocess.run([program] + args, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("%s %s: exit %d\n%s" % (program, " ".join(args), result.returncode, result.stderr.decode()))
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--write", action="store_true")
    options = parser.parse_args()
    program = os.path.abspath(options.program)
    work = tempfile.mkdtemp(prefix="bench-seal-")
    env = dict(os.environ, QARVO_REGISTRY=os.path.join(work, "registry"), QARVO_IDENTITY="BENCH1 Bench Mark",
               TZ="UTC")
    try:
        size = make_corpus(os.path.join(work, "corpus"))
        corpus = os.path.join(work, "corpus")
        run(program, ["-add", "../plain.zip", "*"], corpus, env)
        run(program, ["-add", "-authenticity", "../sealed.zip", "*"], corpus, env)
        times = {(kind, command): [] for kind in ("plain", "sealed") for command in ("test", "extract")}
        for _ in range(options.runs):
            for kind in ("plain", "sealed"):
                archive = os.path.join(work, kind + ".zip")
                times[(kind, "test")].append(run(program, ["-test", archive], work, env))
                out = os.path.join(work, "out")
                shutil.rmtree(out, ignore_errors=True)
                times[(kind, "extract")].append(run(program, ["-extract", archive, out + "/"], work, env))
        rows = []
        for command in ("test", "extract"):
            plain = statistics.median(times[("plain", command)])
            sealed = statistics.median(times[("sealed", command)])
            rows.append("| %s | %.0f ms | %.0f ms | %.3f |" % (command, plain * 1000, sealed * 1000, sealed / plain))
        members = len(os.listdir(corpus))
        report = "\n".join([
            "# Seal verification cost",
            "",
            "`bench/seal/run.sh %d`: a corpus of %d files (%.1f MB of licence texts, manual"
            " pages and programs from /usr) added at the default level, once plainly and"
            " once with -authenticity; each archive tested and extracted %d times in"
            " alternation with the other. Medians; the ratio is sealed / unsealed." % (
                options.runs, members, size / 1e6, options.runs),
            "",
            "## %s, %s, load average %.1f" % (datetime.date.today().isoformat(), platform.machine(),
                                             os.getloadavg()[0]),
            "",
            "| command | unsealed | sealed | ratio |",
            "|---|---|---|---|",
        ] + rows) + "\n"
        print(report)
        if options.write:
            with open(os.path.join(HERE, "RESULTS.md"), "w") as f:
                f.write(report)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
