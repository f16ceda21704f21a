#!/usr/bin/env python3
"""The speed benchmark behind bench/speed/run.sh: every figure against the
peers in one run on the same machine state, and one table of ratios.

First the whole-program contests on the corpus (bench/corpus/make_corpus.sh):
creating it at the default level, extracting and testing the archive that
`zip -r -6` made of it, and listing an archive of 65,535 members (built as
bench/listing builds it). Contenders take turns and each figure is the
median of the runs: wall time and processor time (user + system of the
child). Then it runs the focused benchmarks (small files added and
extracted, deflate, inflate, CRC-32) as they stand, with BENCH_FIGURES set
so that each appends its key figures to one file (bench/figures.sh), and
prints one Markdown table, a row per figure, with the goals of the speed
work beside the figures they bind. A full run prepends the table as a dated
section to RESULTS.md beside this script; a quick run (one run of
everything, a smaller corpus and tree of small files) only prints it.

usage: speed.py QARVO25 RUNS QUICK   (run.sh passes them)
"""
import datetime
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BENCH = os.path.dirname(HERE)
ROOT = os.path.dirname(BENCH)
sys.path.insert(0, BENCH)
sys.path.insert(0, os.path.join(BENCH, "listing"))
from figures import record, timed  # noqa: E402
from bench_listing import make_archive  # noqa: E402

# Headers, binary bytes and text bytes of the corpus; the quick one keeps
# the three kinds of content at a fraction of the size.
FULL_CORPUS = ("/usr/include", "35000000", "31000000")
QUICK_CORPUS = ("/usr/include/linux", "4000000", "4000000")
SMALL_FILES_FULL, SMALL_FILES_QUICK = 65436, 4096

# Goals of the speed work: for each, the comparison the ratio must pass.
GOALS = {
    1: ("<=", 1.0), 2: (">=", 2.5), 3: ("<=", 0.6), 4: ("<=", 0.4), 5: (">=", 3.0),
}
# What each recorded measure is called in the table, and how it is shown.
MEASURES = {"wall_ms": ("wall", "{:.0f} ms"), "cpu_ms": ("CPU", "{:.0f} ms"), "mbps": ("MB/s", "{:.0f} MB/s"),
            "gbps": ("GB/s", "{:.2f} GB/s"), "bytes": ("size", "{:,.0f} bytes"),
            "calls_per_file": ("system calls", "{:.1f} calls/file")}


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


def tree_size(path):
    """Files and bytes below path: an extraction that lost files shows here."""
    files = total = 0
    for folder, _, names in os.walk(path):
        files += len(names)
        total += sum(os.path.getsize(os.path.join(folder, n)) for n in names)
    return files, total


def contest(figure, contenders, runs, prepare, after=None):
    """Runs each contender in turn, `runs` rounds after one warm-up round
    that fills the page cache; prepare() readies the scene before each run
    and returns the folder to run in, after(name) looks at what it made.
    Records the medians of wall and processor time."""
    times = {name: [] for name in contenders}
    for round_ in range(runs + 1):
        for name, command in contenders.items():
            cwd = prepare()
            wall, cpu = timed(command, cwd)
            if after:
                after(name)
            if round_:
                times[name].append((wall, cpu))
    for name, values in times.items():
        record(f"{figure}/{name}/wall_ms", statistics.median(v[0] for v in values) * 1e3)
        record(f"{figure}/{name}/cpu_ms", statistics.median(v[1] for v in values) * 1e3)


def create_contest(qarvo, corpus, out, runs):
    contenders = {
        "qarvo25 -add": [qarvo, "-add", "-directories", out, "./"],
        "qarvo25 -add, QARVO_THREADS=1": ["env", "QARVO_THREADS=1", qarvo, "-add", "-directories", out, "./"],
        "zip -r -6 -q": ["zip", "-r", "-6", "-q", out, "."],
        "7zz a -tzip -mx=5": ["7zz", "a", "-tzip", "-mx=5", out, "."],
        "bsdtar -c --format zip": ["bsdtar", "-c", "--format", "zip", "-f", out, "."],
    }

    def prepare():
        if os.path.exists(out):
            os.remove(out)
        return corpus

    def keep_size(name):
        record(f"create corpus/{name}/bytes", os.path.getsize(out))
    contest("create corpus", contenders, runs, prepare, keep_size)


def extract_contest(qarvo, archive, target, runs):
    contenders = {
        "qarvo25 -extract": [qarvo, "-extract", "-directories", "-silent", archive],
        "unzip -q": ["unzip", "-q", archive],
        "bsdtar -x": ["bsdtar", "-xf", archive],
        "7zz x": ["7zz", "x", "-y", archive],
    }
    sizes = {}

    def prepare():
        fresh(target)
        return target

    def check(name):
        sizes[name] = tree_size(target)
        if sizes[name] != next(iter(sizes.values())):
            sys.exit(f"{name} extracted {sizes[name]} (files, bytes), not {next(iter(sizes.values()))}")
    contest("extract corpus", contenders, runs, prepare, check)
    shutil.rmtree(target)


def test_contest(qarvo, archive, work, runs):
    contenders = {
        "qarvo25 -test": [qarvo, "-test", archive],
        "unzip -tq": ["unzip", "-tq", archive],
        "7zz t": ["7zz", "t", archive],
    }
    contest("test corpus", contenders, runs, lambda: work)


def listing_contest(qarvo, work, runs):
    # Relative: a path that begins with "/" could read as an option.
    archive = "members.zip"
    make_archive(os.path.join(work, archive))
    contenders = {
        "qarvo25 -view": [qarvo, "-view", archive],
        "unzip -l": ["unzip", "-l", archive],
        "7zz l": ["7zz", "l", archive],
        "bsdtar -t": ["bsdtar", "-tf", archive],
    }
    contest("list 65,535 members", contenders, runs, lambda: work)


def corpus_contests(qarvo, work, runs, quick):
    corpus = os.path.join(work, "corpus")
    library = subprocess.run(["bash", os.path.join(BENCH, "corpus", "make_corpus.sh"), corpus,
                              *(QUICK_CORPUS if quick else FULL_CORPUS)],
                             check=True, capture_output=True, text=True).stdout.strip()
    files, size = tree_size(corpus)
    create_contest(qarvo, corpus, os.path.join(work, "create.zip"), runs)
    # Extract and test the archive a peer made, the same bytes for everyone.
    archive = os.path.join(work, "corpus.zip")
    subprocess.run(["zip", "-r", "-6", "-q", archive, "."], cwd=corpus, check=True)
    extract_contest(qarvo, archive, os.path.join(work, "out"), runs)
    test_contest(qarvo, archive, work, runs)
    listing_contest(qarvo, work, runs)
    return f"{files} files, {size} bytes ({os.path.basename(library)} for the binary)"


def focused_benchmarks(qarvo, runs, quick):
    """The focused benchmarks as they stand; their reports go to standard
    error as progress, their figures to BENCH_FIGURES."""
    build = os.path.dirname(qarvo)
    files = SMALL_FILES_QUICK if quick else SMALL_FILES_FULL
    env = dict(os.environ, BUILD_DIR=build, BUILD=build, RUNS=str(runs), FILES=str(files))
    for command in (["bash", "bench/smallfiles/run.sh", str(files), str(runs)],
                    ["bash", "bench/smallfiles-extract/run.sh", str(runs)],
                    ["bash", "bench/deflate/run.sh"],
                    ["python3", "bench/inflate/run.py", "--build-dir", build, "--runs", str(runs)],
                    ["bash", "bench/crc32/run.sh"]):
        print(f"\n{datetime.datetime.now():%H:%M:%S} $ {' '.join(command)}", file=sys.stderr, flush=True)
        subprocess.run(command, cwd=ROOT, env=env, stdout=sys.stderr, check=True)


def read_figures(path):
    """{(figure, contender, measure): value}, in the order recorded."""
    figures = {}
    with open(path) as f:
        for line in f:
            key, value = line.rsplit(None, 1)
            figures[tuple(part.strip() for part in key.split("/"))] = float(value)
    return figures


def row(figures, figure, ours, peer, measures, goal=None):
    """One table row: ours against one peer on each measure (the ratio is
    ours / the peer's), judged against the goal on the first measure."""
    def value(contender, measure):
        key = (figure, contender, measure)
        if key not in figures:
            sys.exit(f"the run recorded no figure for {'/'.join(key)}")
        return figures[key]
    ratios = [value(ours, m) / value(peer, m) for m in measures]

    def shown(contender):
        return f"{contender}: " + " / ".join(MEASURES[m][1].format(value(contender, m)) for m in measures)
    cells = [f"{figure} ({' / '.join(MEASURES[m][0] for m in measures)})", shown(ours), shown(peer),
             " / ".join(f"{r:.2f}x" for r in ratios)]
    if goal:
        op, limit = GOALS[goal]
        met = ratios[0] <= limit if op == "<=" else ratios[0] >= limit
        cells += [f"{op} {limit}x (goal {goal})", "met" if met else "not met"]
    else:
        cells += ["", ""]
    return "| " + " | ".join(cells) + " |"


def named(figures, prefix):
    """The figures recorded under prefix, in the order the benchmark ran them."""
    return list(dict.fromkeys(f for f, _, _ in figures if f.startswith(prefix)))


def table(figures):
    time_cpu = ["wall_ms", "cpu_ms"]
    lines = ["| figure | ours | peer | ratio (ours / peer) | goal | |", "|---|---|---|---|---|---|"]
    add = lines.append
    ours, one = "qarvo25 -add -directories (every processor)", "qarvo25 -add -directories, QARVO_THREADS=1"
    add(row(figures, "small files add", ours, "zip -r -q", ["wall_ms"], 1))
    add(row(figures, "small files add", ours, "zip -r -q", ["calls_per_file"]))
    add(row(figures, "small files add", one, "zip -r -q", ["wall_ms"]))
    add(row(figures, "small files add", ours, "bsdtar -c --format zip", ["wall_ms", "calls_per_file"]))
    add(row(figures, "small files extract", "qarvo25 -extract", "unzip -q", ["wall_ms"], 1))
    add(row(figures, "small files extract", "qarvo25 -extract", "unzip -q", ["calls_per_file"]))
    add(row(figures, "small files extract", "qarvo25 -extract", "bsdtar -x", ["wall_ms", "calls_per_file"]))
    for figure in named(figures, "inflate"):
        if figure.endswith("in process"):
            add(row(figures, figure, "ours", "zlib", ["mbps"], 2))
            add(row(figures, figure, "ours", "libdeflate", ["mbps"]))
        else:
            add(row(figures, figure, "ours", "gzip -d", ["cpu_ms"]))
            add(row(figures, figure, "ours", "libdeflate-gunzip", ["cpu_ms"]))
    for figure in named(figures, "deflate"):
        add(row(figures, figure, "qarvo25", "gzip", ["cpu_ms"], 3))
    for figure in named(figures, "deflate"):
        add(row(figures, figure, "qarvo25", "libdeflate-gzip", ["cpu_ms"]))
    add(row(figures, "create corpus", "qarvo25 -add", "zip -r -6 -q", ["wall_ms"], 4))
    add(row(figures, "create corpus", "qarvo25 -add", "zip -r -6 -q", ["cpu_ms", "bytes"]))
    add(row(figures, "create corpus", "qarvo25 -add, QARVO_THREADS=1", "zip -r -6 -q", time_cpu))
    for peer in ("7zz a -tzip -mx=5", "bsdtar -c --format zip"):
        add(row(figures, "create corpus", "qarvo25 -add", peer, time_cpu + ["bytes"]))
    for figure in named(figures, "CRC-32"):
        add(row(figures, figure, "crc32Update", "zlib crc32", ["gbps"], 5))
        add(row(figures, figure, "crc32Update", "memcpy", ["gbps"]))
    for peer in ("unzip -q", "bsdtar -x", "7zz x"):
        add(row(figures, "extract corpus", "qarvo25 -extract", peer, time_cpu))
    for peer in ("unzip -tq", "7zz t"):
        add(row(figures, "test corpus", "qarvo25 -test", peer, time_cpu))
    for peer in ("unzip -l", "7zz l", "bsdtar -t"):
        add(row(figures, "list 65,535 members", "qarvo25 -view", peer, time_cpu))
    return lines


def machine():
    with open("/proc/cpuinfo") as f:
        model = next((l.split(":", 1)[1].strip() for l in f if l.startswith("model name")), "unknown CPU")
    return f"{model}, {os.cpu_count()} processors (shared), Linux {platform.release()}"


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def commit():
    return subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"],
                          capture_output=True, text=True).stdout.strip()


def prepend(section):
    """Newest first: the section goes after the file's heading, before the
    earlier runs."""
    path = os.path.join(HERE, "RESULTS.md")
    heading = "# Speed against the peers\n\nMade by `bench/speed/run.sh`; newest run first.\n\n"
    earlier = open(path).read()[len(heading):] if os.path.exists(path) else ""
    with open(path, "w") as out:
        out.write(heading + section + ("\n" + earlier if earlier else ""))


def report(started, load_before, runs, quick, corpus, figures):
    """The dated section: how the run was made, on what, then the table."""
    mode = ("`QUICK=1 bench/speed/run.sh`: one run of each, a small corpus" if quick
            else f"`bench/speed/run.sh {runs}`: medians of {runs} runs, contenders in alternation")
    files = SMALL_FILES_QUICK if quick else SMALL_FILES_FULL
    return "\n".join([
        f"## {started:%Y-%m-%d %H:%M} UTC, commit {commit()}", "",
        f"{mode}. Machine: {machine()}; load average {load_before} before, {load()} after.",
        f"Corpus: {corpus}. Small files: trees of {files}. Ratios are ours / the peer's: below 1 is "
        "faster or smaller for times and sizes, above 1 is faster for rates.", "",
        *table(figures), ""])


def main():
    qarvo, runs, quick = os.path.abspath(sys.argv[1]), int(sys.argv[2]), sys.argv[3] == "1"
    started = datetime.datetime.now(datetime.timezone.utc)
    load_before = load()
    # Kept in the build directory after the run, so that the table can be
    # checked against the raw figures.
    os.environ["BENCH_FIGURES"] = os.path.join(os.path.dirname(qarvo), "speed-figures.txt")
    open(os.environ["BENCH_FIGURES"], "w").close()
    with tempfile.TemporaryDirectory(prefix="qarvo-speed-") as work:
        corpus = corpus_contests(qarvo, work, runs, quick)
    focused_benchmarks(qarvo, runs, quick)
    section = report(started, load_before, runs, quick, corpus, read_figures(os.environ["BENCH_FIGURES"]))
    print(section)
    if not quick:
        prepend(section)


if __name__ == "__main__":
    main()
