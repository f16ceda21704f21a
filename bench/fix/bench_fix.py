#!/usr/bin/env python3
"""Builds an archive of about 200 MB (a mix of compressible and random
members, deflated or stored by zipfile), cuts off its central directory,
and rebuilds it with qarvo25 -fix and with `zip -FF`, runs in alternation.
The intact archive is tested too (qarvo25 -test, unzip -tq): a rebuild that
checks every member's data reads it at least that once.
Prints the medians of wall and CPU time (user + system) with their ratios
to zip -FF, and the time of reading the damaged file once (cat to
/dev/null) for scale. Both rebuilt archives are tested by zipfile.

Usage: bench_fix.py QARVO25 [runs]
"""
import os
import random
import resource
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile


def make_archive(path, target=200 * 1024 * 1024):
    rng = random.Random(25)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(5000)]
    written = 0
    index = 0
    with zipfile.ZipFile(path, "w") as archive:
        while written < target:
            size = rng.randint(200_000, 4_000_000)
            if index % 3 == 0:
                data = rng.randbytes(size)
                method = zipfile.ZIP_STORED
            else:
                data = b" ".join(rng.choice(words) for _ in range(size // 6))
                method = zipfile.ZIP_DEFLATED
            archive.writestr(f"data/part{index // 10}/member_{index:04d}.bin", data, compress_type=method,
                             compresslevel=1)
            written = archive.fp.tell()
            index += 1
    return index


def cut_central_directory(path, damaged):
    with zipfile.ZipFile(path) as archive:
        start = archive.start_dir
    with open(path, "rb") as source, open(damaged, "wb") as out:
        remaining = start
        while remaining:
            chunk = source.read(min(remaining, 1 << 20))
            out.write(chunk)
            remaining -= len(chunk)


def timed(command, work, answer, env=None):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, input=answer, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False,
                   cwd=work, env=dict(os.environ, **(env or {})))
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    qarvo = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as work:
        members = make_archive(os.path.join(work, "big.zip"))
        cut_central_directory(os.path.join(work, "big.zip"), os.path.join(work, "damaged.zip"))
        size = os.path.getsize(os.path.join(work, "damaged.zip"))
        # name: command, answers on standard input, the file it writes
        contenders = {
            "cat (one read)": (["sh", "-c", "cat damaged.zip > /dev/null"], b"", None),
            "qarvo25 -test (the intact archive)": ([qarvo, "-test", "big.zip"], b"", None),
            "unzip -tq (the intact archive)": (["unzip", "-tq", "big.zip"], b"", None),
            "zip -FF": (["zip", "-FF", "damaged.zip", "--out", "ff.zip"], b"y\n", "ff.zip"),
            "qarvo25 -fix": ([qarvo, "-fix", "damaged.zip"], b"rebuilt.zip\n", "rebuilt.zip"),
            "qarvo25 -fix, one thread": ([qarvo, "-fix", "damaged.zip"], b"alone.zip\n", "alone.zip"),
        }
        environments = {"qarvo25 -fix, one thread": {"QARVO_THREADS": "1"}}
        results = {name: ([], []) for name in contenders}
        for _ in range(runs):
            for name, (command, answer, output) in contenders.items():
                if output and os.path.exists(os.path.join(work, output)):
                    os.remove(os.path.join(work, output))
                wall, cpu = timed(command, work, answer, environments.get(name))
                results[name][0].append(wall)
                results[name][1].append(cpu)
        for rebuilt in ("ff.zip", "rebuilt.zip", "alone.zip"):
            with zipfile.ZipFile(os.path.join(work, rebuilt)) as archive:
                bad = archive.testzip()
                print(f"{rebuilt}: {len(archive.namelist())} of {members} members, testzip {'OK' if bad is None else bad}")
        print(f"damaged archive: {size} bytes, {members} members, central directory cut off")
        print(f"medians of {runs} runs, in alternation; ratios to zip -FF, and to one checked read of the")
        print("intact archive (qarvo25 -test), which is what a rebuild that checks every member's data must do")
        print("| contender | wall | ratio | CPU (user+sys) | ratio | wall / checked read |")
        print("|---|---|---|---|---|---|")
        base_wall = statistics.median(results["zip -FF"][0])
        base_cpu = statistics.median(results["zip -FF"][1])
        checked_read = statistics.median(results["qarvo25 -test (the intact archive)"][0])
        for name, (walls, cpus) in results.items():
            wall, cpu = statistics.median(walls), statistics.median(cpus)
            print(f"| {name} | {wall * 1000:.0f} ms | {wall / base_wall:.2f}x | {cpu * 1000:.0f} ms | {cpu / base_cpu:.2f}x | {wall / checked_read:.2f}x |")


if __name__ == "__main__":
    main()
