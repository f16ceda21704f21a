#!/usr/bin/env python3
"""Lists one archive of 65,535 members with qarvo25 and with `unzip -l`,
runs in alternation, output to a file, and prints the medians of wall and
CPU time (user + system) with their ratios to unzip.

Usage: bench_listing.py QARVO25 [runs]
"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile


def make_archive(path, members=65535):
    # Names like a source tree's, a few bytes of data each, deflated, so the
    # central directory has the size and variety of a real one.
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as archive:
        for i in range(members):
            info = zipfile.ZipInfo(f"project/module{i % 97:02d}/part{i % 13}/file_{i:05d}.c",
                                   (2020 + i % 5, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, f"int f{i}(void) {{ return {i}; }}\n" * (1 + i % 3))


def timed(command, output, work):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    with open(output, "wb") as out:
        subprocess.run(command, stdout=out, stderr=subprocess.DEVNULL, check=False, cwd=work)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def main():
    qarvo = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    with tempfile.TemporaryDirectory() as work:
        # Relative: a path that begins with "/" would read as an option.
        archive = "big.zip"
        make_archive(os.path.join(work, archive))
        output = os.path.join(work, "listing.txt")
        contenders = {
            "unzip -l": ["unzip", "-l", archive],
            "qarvo25 (normal)": [qarvo, "-view", archive],
            "qarvo25 -sort=name": [qarvo, "-view", "-sort=name", archive],
            "qarvo25 -view=brief": [qarvo, "-view=brief", archive],
        }
        results = {name: ([], []) for name in contenders}
        for _ in range(runs):
            for name, command in contenders.items():
                wall, cpu = timed(command, output, work)
                results[name][0].append(wall)
                results[name][1].append(cpu)
        with open(output, "wb") as out:
            subprocess.run([qarvo, "-view", archive], stdout=out, check=False, cwd=work)
        lines = sum(1 for _ in open(output, "rb"))
        print(f"archive: {os.path.getsize(os.path.join(work, archive))} bytes, 65535 members; qarvo25 listing: {lines} lines")
        print(f"medians of {runs} runs, in alternation; ratio to unzip -l")
        print("| contender | wall | ratio | CPU (user+sys) | ratio |")
        print("|---|---|---|---|---|")
        base_wall = statistics.median(results["unzip -l"][0])
        base_cpu = statistics.median(results["unzip -l"][1])
        for name, (walls, cpus) in results.items():
            wall, cpu = statistics.median(walls), statistics.median(cpus)
            print(f"| {name} | {wall * 1000:.0f} ms | {wall / base_wall:.2f}x | {cpu * 1000:.0f} ms | {cpu / base_cpu:.2f}x |")


if __name__ == "__main__":
    main()
