"""The windows job: qarvo25.exe under Wine against the Linux build.

The tree: 400 files in 20 folders, 32 MB in all: two thirds text-like
(words from a small vocabulary, deflates about 3:1), one third random bytes
(stored). Each contender is timed whole, as a process, alternating with the
other, N runs, medians; the ratio is the .exe's time over the Linux build's.
An empty run (-version) shows what starting a program under Wine costs by
itself. The page cache is warm (one untimed round first).
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FOLDERS = 20
FILES_PER_FOLDER = 20
FILE_SIZE = 80 * 1024


def make_tree(root):
    rng = random.Random(25)
    words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 9)))
             for _ in range(2000)]
    for f in range(FOLDERS):
        folder = os.path.join(root, 'tree', 'folder%02d' % f)
        os.makedirs(folder)
        for i in range(FILES_PER_FOLDER):
            path = os.path.join(folder, 'file%03d.%s' % (i, 'bin' if i % 3 == 2 else 'txt'))
            with open(path, 'wb') as out:
                if i % 3 == 2:
                    out.write(rng.randbytes(FILE_SIZE))
                else:
                    text = ' '.join(rng.choice(words) for _ in range(FILE_SIZE // 5))
                    out.write(text.encode()[:FILE_SIZE])


def timed(command, cwd, exit_code):
    start = time.perf_counter()
    done = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    elapsed = (time.perf_counter() - start) * 1000
    if done.returncode != exit_code:
        sys.exit('%s ended with %d' % (' '.join(command), done.returncode))
    return elapsed


# name, what to remove before each run (the previous run's output),
# arguments, exit code (the version command ends with 2)
JOBS = [
    ('start only (-version)', None, ['-version'], 2),
    ('add -directories', 't.zip', ['-add', '-directories', 't', 'tree/'], 0),
    ('extract -directories', 'out', ['-extract', '-directories', 'keep', 'out/'], 0),
]


def remove(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
    elif os.path.exists(path):
        os.remove(path)


def run_job(name, output, args, exit_code, contenders, work, runs):
    times = {label: [] for label, _ in contenders}
    for round_ in range(runs + 1):
        for label, program in contenders:
            if output:
                remove(os.path.join(work, output))
            elapsed = timed(program + args, work, exit_code)
            if round_ > 0:
                times[label].append(elapsed)
    linux_ms = statistics.median(times['linux'])
    exe_ms = statistics.median(times['exe'])
    print('| %s | %.0f | %.0f | %.2fx |' % (name, linux_ms, exe_ms, exe_ms / linux_ms), flush=True)


def main():
    linux, exe = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    work = tempfile.mkdtemp(prefix='qarvo-bench-windows-')
    try:
        make_tree(work)
        subprocess.run([linux, '-add', '-directories', 'keep', 'tree/'], cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
        size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(os.path.join(work, 'tree'))
                   for f in fs)
        print('%d files, %.1f MB; %d runs, medians\n' % (FOLDERS * FILES_PER_FOLDER, size / 1e6, runs))
        print('| job | Linux build ms | .exe under Wine ms | ratio |')
        print('|---|---|---|---|')
        contenders = [('linux', [linux]), ('exe', ['wine', exe])]
        for name, output, args, exit_code in JOBS:
            run_job(name, output, args, exit_code, contenders, work, runs)
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
