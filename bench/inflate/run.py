#!/usr/bin/env python3
"""Inflate benchmark: our decoder against zlib, libdeflate, gzip -d and libdeflate-gunzip.

Builds the codec library (target `qarvo_codec`, Release) in BUILD_DIR, links
bench_inflate.cpp against it with a plain g++ line, makes two inputs (a few
MB of licence texts and manual pages, and a large executable), and times in
one run:
  - in process, memory to memory: our inflate, zlib's and libdeflate's on
    the same raw deflate stream (zlib level 6);
  - as whole programs on the same .gz file (gzip -6) written to /dev/null:
    our decoder wrapped in a minimal gunzip (CRC-32 checked with zlib's
    crc32), `gzip -d` and `libdeflate-gunzip`.
Every figure is the median of RUNS runs of processor time (user + system),
which a shared machine disturbs less than the wall clock; ratios are what
to compare, since the machine is shared. With --write the results go to RESULTS.md beside
this script; under bench/speed/run.sh the figures also go to its table (bench/figures.py).

usage: bench/inflate/run.py [--build-dir DIR] [--runs N] [--write]
"""
import argparse
import datetime
import glob
import gzip
import os
import platform
import re
import resource
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
from figures import record  # noqa: E402


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def build(build_dir):
    if not os.path.exists(os.path.join(build_dir, "build.ninja")):
        run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja",
             "-DCMAKE_BUILD_TYPE=Release", "-DQARVO_TESTS=OFF"], stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build_dir, "-j2", "--target", "qarvo_codec"], stdout=subprocess.DEVNULL)
    program = os.path.join(build_dir, "bench_inflate")
    run(["g++", "-O2", "-std=c++20", "-I", os.path.join(ROOT, "src"),
         os.path.join(HERE, "bench_inflate.cpp"), os.path.join(build_dir, "libqarvo_codec.a"),
         "-lz", "-ldeflate", "-o", program])
    return program


def make_inputs(work):
    text = os.path.join(work, "text.dat")
    with open(text, "wb") as out:
        for path in sorted(glob.glob("/usr/share/common-licenses/*")):
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    out.write(f.read())
        for path in sorted(glob.glob("/usr/share/man/man1/*.gz")):
            if out.tell() > 4_000_000:
                break
            with gzip.open(path, "rb") as f:
                out.write(f.read())
    # The largest program in /usr/bin under 20 MB: big enough to time, small
    # enough to keep a run short.
    candidates = [p for p in glob.glob("/usr/bin/*")
                  if os.path.isfile(p) and not os.path.islink(p) and os.path.getsize(p) < 20_000_000]
    binary_source = max(candidates, key=os.path.getsize)
    binary = os.path.join(work, "binary.dat")
    shutil.copyfile(binary_source, binary)
    inputs = [("text", text, "licences and man pages"), ("binary", binary, binary_source)]
    for _, path, _ in inputs:
        with open(path + ".gz", "wb") as out:
            run(["gzip", "-6", "-n", "-c", path], stdout=out)
    return inputs


def children_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def median_seconds(commands, runs):
    """Median processor time (user + system) of each command; the commands
    take turns, so the load of a shared machine falls on all of them alike."""
    times = [[] for _ in commands]
    for _ in range(runs):
        for i, cmd in enumerate(commands):
            start = children_cpu_seconds()
            run(cmd, stdout=subprocess.DEVNULL)
            times[i].append(children_cpu_seconds() - start)
    return [statistics.median(t) for t in times]


def in_process(program, path, runs):
    out = run([program, "compare", path, str(runs)], capture_output=True, text=True).stdout
    ours = float(re.search(r"ours\s+([\d.]+) MB/s", out).group(1))
    zlib = float(re.search(r"zlib\s+([\d.]+) MB/s", out).group(1))
    libdeflate = float(re.search(r"libdeflate\s+([\d.]+) MB/s", out).group(1))
    return ours, zlib, libdeflate


def tool_version(cmd):
    try:
        result = subprocess.run(cmd, capture_output=True, text=True)
        return (result.stdout or result.stderr).splitlines()[0].strip()
    except (OSError, IndexError):
        return "not found"


def package_version(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                            capture_output=True, text=True)
    return f"{package} {result.stdout.strip()}" if result.returncode == 0 else package


def machine_note():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return f"{model}, {os.cpu_count()} cores (shared), Linux {platform.release()}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--write", action="store_true", help="write RESULTS.md")
    args = parser.parse_args()
    for tool in ("gzip", "libdeflate-gunzip"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing (scripts/deps.sh installs it)")

    program = build(os.path.abspath(args.build_dir))
    work = os.path.join(os.path.abspath(args.build_dir), "bench-inflate-data")
    os.makedirs(work, exist_ok=True)
    inputs = make_inputs(work)

    lines = [f"# Inflate benchmark", "",
             f"Date: {datetime.date.today().isoformat()}. Machine: {machine_note()}.",
             f"Peers: {tool_version(['gzip', '--version'])}; libdeflate-gunzip from "
             f"{package_version('libdeflate-tools')}; zlib {package_version('zlib1g')} and "
             f"{package_version('libdeflate0')} linked into the bench program.",
             f"Every figure is the median of {args.runs} runs. Made by `bench/inflate/run.py --write`.",
             "", "## In process, memory to memory (raw deflate, zlib level 6, processor time)", "",
             "| input | size | ours MB/s | zlib MB/s | libdeflate MB/s | ours / zlib | libdeflate / zlib |",
             "|---|---|---|---|---|---|---|"]
    for name, path, origin in inputs:
        ours, zlib, libdeflate = in_process(program, path, args.runs)
        size = os.path.getsize(path) / 1e6
        lines.append(f"| {name} ({origin}) | {size:.1f} MB | {ours:.0f} | {zlib:.0f} | {libdeflate:.0f} | "
                     f"{ours / zlib:.2f} | {libdeflate / zlib:.2f} |")
        for contender, rate in (("ours", ours), ("zlib", zlib), ("libdeflate", libdeflate)):
            record(f"inflate, {name}, in process/{contender}/mbps", rate)

    lines += ["", "## Whole programs, .gz (gzip -6) to /dev/null, CRC checked, processor time", "",
              "| input | ours ms | gzip -d ms | libdeflate-gunzip ms | gzip time / ours | libdeflate time / ours |",
              "|---|---|---|---|---|---|"]
    for name, path, _ in inputs:
        gz = path + ".gz"
        ours, gnu, libdeflate = median_seconds(
            [[program, "gunzip", gz], ["gzip", "-d", "-c", gz], ["libdeflate-gunzip", "-c", gz]],
            args.runs)
        lines.append(f"| {name} | {ours * 1e3:.1f} | {gnu * 1e3:.1f} | {libdeflate * 1e3:.1f} | "
                     f"{gnu / ours:.2f} | {libdeflate / ours:.2f} |")
        for contender, seconds in (("ours", ours), ("gzip -d", gnu), ("libdeflate-gunzip", libdeflate)):
            record(f"inflate, {name}, whole program/{contender}/cpu_ms", seconds * 1e3)

    report = "\n".join(lines) + "\n"
    print(report)
    if args.write:
        with open(os.path.join(HERE, "RESULTS.md"), "w") as f:
            f.write(report)


if __name__ == "__main__":
    main()
