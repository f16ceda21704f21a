#!/usr/bin/env python3
"""Makes a tree of 65,436 tiny files (0 to 200 bytes of text, in 98
folders below one: 65,535 members with the folders, the most an archive
without the 64-bit records holds), archives it once with Info-ZIP `zip -r` (deflate, level 6), then
extracts the archive into an empty folder with each contender in turn,
`runs` rounds (default 5). Prints the median wall and CPU time (user +
system) of each with its ratio to `unzip -q`, and the system calls per file
of one extraction under `strace -f -c`. Each extraction is checked against
the tree. A second qarvo25 (an earlier build) runs beside the first when
given, so a change is measured before and after in one run. Under
bench/speed/run.sh the figures also go to its table (bench/figures.py).
The environment's FILES makes a smaller tree for a quick run.

Usage: bench_extract.py QARVO25 [runs] [EARLIER_QARVO25]
"""
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from figures import record, timed  # noqa: E402

FILES = int(os.environ.get("FILES", 65436))
FOLDERS = 98


def make_tree(root):
    rng = random.Random(19)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(500)]
    for i in range(FILES):
        folder = os.path.join(root, f"d{i % FOLDERS:03d}")
        if i < FOLDERS:
            os.makedirs(folder)
        data = b" ".join(rng.choice(words) for _ in range(rng.randint(0, 30)))[:200]
        with open(os.path.join(folder, f"f{i:05d}.txt"), "wb") as f:
            f.write(data)


def contenders(qarvo, earlier, archive):
    ours = [("qarvo25 -extract", qarvo)] + ([("qarvo25 -extract (earlier)", earlier)] if earlier else [])
    return [(name, [binary, "-extract", "-directories", "-silent", archive]) for name, binary in ours] + [
        ("unzip -q", ["unzip", "-q", archive]),
        ("bsdtar -x", ["bsdtar", "-xf", archive]),
    ]


def tree_difference(a, b):
    result = subprocess.run(["diff", "-r", "-q", a, b], stdout=subprocess.PIPE, text=True)
    return result.stdout[:500] if result.returncode != 0 else ""


def calls_per_file(command, work):
    report = subprocess.run(["strace", "-f", "-c", "-o", "/dev/stdout"] + command, cwd=work,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True).stdout
    total = re.search(r"^\S+\s+\S+\s+\S+\s+(\d+)\s+(\d+\s+)?total$", report, re.M)
    return int(total.group(1)) / FILES if total else float("nan")


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


def main():
    qarvo = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    earlier = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    with tempfile.TemporaryDirectory(prefix="qarvo-smallfiles-") as work:
        tree = os.path.join(work, "tree")
        os.makedirs(tree)
        make_tree(os.path.join(tree, "src"))
        archive = os.path.join(work, "tiny.zip")
        subprocess.run(["zip", "-q", "-r", archive, "src"], cwd=tree, check=True)
        out = os.path.join(work, "out")
        times = {name: [] for name, _ in contenders(qarvo, earlier, archive)}
        for _ in range(runs):
            for name, command in contenders(qarvo, earlier, archive):
                fresh(out)
                times[name].append(timed(command, out))
                difference = tree_difference(os.path.join(tree, "src"), os.path.join(out, "src"))
                if difference:
                    sys.exit(f"{name}: the extracted tree differs\n{difference}")
        calls = {}
        if shutil.which("strace"):
            for name, command in contenders(qarvo, earlier, archive):
                fresh(out)
                calls[name] = calls_per_file(command, out)
        shutil.rmtree(out, ignore_errors=True)
    wall = {name: statistics.median(t[0] for t in values) for name, values in times.items()}
    cpu = {name: statistics.median(t[1] for t in values) for name, values in times.items()}
    base = "unzip -q"
    print(f"{FILES} files in {FOLDERS} folders, medians of {runs} runs in alternation")
    print("| contender | wall | ratio | CPU (user+sys) | ratio | system calls per file |")
    print("|---|---|---|---|---|---|")
    for name in times:
        print(f"| {name} | {wall[name] * 1e3:.0f} ms | {wall[name] / wall[base]:.2f}x | "
              f"{cpu[name] * 1e3:.0f} ms | {cpu[name] / cpu[base]:.2f}x | {calls.get(name, float('nan')):.1f} |")
        record(f"small files extract/{name}/wall_ms", wall[name] * 1e3)
        record(f"small files extract/{name}/calls_per_file", calls.get(name, float("nan")))


if __name__ == "__main__":
    main()
