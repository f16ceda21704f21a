#!/usr/bin/env python3
"""Remakes the archives that other tools wrote for the tests, as base64 text
under tests/<suite>/fixtures/. The tests read these fixtures instead of
running the tools, so they never depend on a tool being installed; this
script is the record of how each one was made, and the way to make it again
(with Info-ZIP zip, 7-Zip's 7zz, bsdtar and Python's zipfile installed).

The files the tools archive are the ones the tests compare with, so the
generators below draw exactly what the tests' helpers draw:
random_bytes is the low byte of each draw of std::mt19937 seeded the same
way, sample_text is the inflate tests' sampleText. Times are fixed and
everything runs with TZ=UTC, so a remade fixture differs from the old one
only where a tool puts something random (an encryption header) or its own
version in the archive.

    python3 tests/support/make_peer_fixtures.py [fixture-name ...]
"""

import base64
import calendar
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# utcTime(2020, 5, 6, 7, 8, 10), the extract tests' kStamp.
STAMP = calendar.timegm((2020, 5, 6, 7, 8, 10))


def mersenne(seed):
    """A Python generator in the state std::mt19937(seed) starts in."""
    state = [seed & 0xFFFFFFFF]
    for i in range(1, 624):
        state.append((1812433253 * (state[-1] ^ (state[-1] >> 30)) + i) & 0xFFFFFFFF)
    generator = random.Random()
    generator.setstate((3, tuple(state + [624]), None))
    return lambda: generator.getrandbits(32)


def random_bytes(size, seed):
    draw = mersenne(seed)
    return bytes(draw() & 0xFF for _ in range(size))


def sample_text(size, seed):
    words = [b"the ", b"archive ", b"member ", b"deflate ", b"window ", b"of ", b"and ", b"header\n",
             b"extract ", b"zip "]
    draw = mersenne(seed)
    out = bytearray()
    while len(out) < size:
        out += words[draw() % 10]
        if draw() % 64 == 0:
            out += b"x" * (200 + draw() % 400)
        if draw() % 48 == 0:
            out += bytes(draw() & 0xFF for _ in range(80))
    return bytes(out[:size])


# The trees the tools archive, as {relative path: bytes}; a path ending in
# "/" is a folder.
def extract_tree():
    text = b"".join(b"line %d of a text member\n" % i for i in range(300))
    return {"a.txt": text, "bin.dat": random_bytes(3000, 7), "empty.txt": b"", "one": b"x"}


def view_tree():
    numbers = b"".join(b"%d\n" % i for i in range(500))
    return {"caf\u00e9.txt": b"hello\n", "nums.txt": numbers, "empty": b"",
            "sub/\u65e5\u672c.txt": b"x\n"}


def records_tree():
    return {"a.txt": b"line one\nline two\n",
            "sub/b.bin": bytes((i * 7 + (i >> 9)) & 0xFF for i in range(70000))}


def crypt_tree():
    return {"text.txt": b"".join(b"line %d of the member\n" % (i * i) for i in range(100))}


def deflate64_samples():
    near, far = random_bytes(1000, 11), random_bytes(1000, 12)
    return {"text": sample_text(50000, 2),
            # Each block comes back from beyond the 32 KiB window: 41,000
            # and 53,000 bytes.
            "far": near + far + bytes(39000) + near + bytes(12000) + far,
            "zeros": bytes(300000)}


def make_tree(root, tree):
    for name, data in tree.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            os.utime(os.path.join(folder, name), (STAMP, STAMP))


def shell(command, cwd):
    env = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8")
    subprocess.run(command, shell=True, cwd=cwd, env=env, check=True, stdout=subprocess.DEVNULL)


def tool(command):
    """A maker that runs the shell command in the tree's folder, with {out}
    standing for the archive."""
    return lambda cwd, out: shell(command.format(out=out), cwd)


def python_deflated(cwd, out, names):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name in names:
            z.write(os.path.join(cwd, name), name)


class Unseekable:
    """A file that cannot seek back, so zipfile gives every member a data
    descriptor."""

    def __init__(self, f):
        self.f, self.n = f, 0

    def write(self, b):
        self.n += len(b)
        return self.f.write(b)

    def tell(self):
        return self.n

    def flush(self):
        self.f.flush()

    def seekable(self):
        return False


def python_streamed(cwd, out, names):
    with open(out, "wb") as f, zipfile.ZipFile(Unseekable(f), "w", zipfile.ZIP_DEFLATED) as z:
        for name in names:
            with open(os.path.join(cwd, name), "rb") as s, \
                 z.open(zipfile.ZipInfo.from_file(os.path.join(cwd, name), name), "w") as d:
                d.write(s.read())


def python_for_view(cwd, out):
    # Data descriptors, a member comment, a UTF-8 name, and a last member
    # that claims an MS-DOS host with its name in code page 437, which
    # zipfile cannot write by itself: it is patched in afterwards.
    with open(out, "wb") as f, zipfile.ZipFile(Unseekable(f), "w") as z:
        z.writestr(zipfile.ZipInfo("plain.txt", (2021, 6, 7, 8, 9, 10)), "plain text " * 50, zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo("caf\u00e9.txt", (2021, 6, 7, 8, 9, 12)), "hello", zipfile.ZIP_STORED)
        i = zipfile.ZipInfo("notes/read.me", (2021, 6, 7, 8, 9, 10))
        i.comment = b"a member comment"
        z.writestr(i, "x" * 1000, zipfile.ZIP_DEFLATED)
        with z.open(zipfile.ZipInfo("streamed.bin", (2021, 6, 7, 8, 9, 14)), "w") as d:
            d.write(bytes(range(256)) * 40)
        i = zipfile.ZipInfo("cafX.dos", (1999, 12, 31, 23, 58, 0))
        i.create_system = 0
        i.external_attr = 0x21
        z.writestr(i, "dos")
    with open(out, "rb") as f:
        data = f.read()
    with open(out, "wb") as f:
        f.write(data.replace(b"cafX.dos", b"caf\x82.dos"))  # é in code page 437


def python_records(cwd, out):
    ntfs = struct.pack("<HHIHHQQQ", 10, 32, 0, 1, 24, 132591616680000000, 132591616690000000, 132591616670000000)
    with zipfile.ZipFile(out, "w") as z:
        z.comment = b"archive comment"
        a = zipfile.ZipInfo("stored.txt", (2021, 3, 4, 5, 6, 8))
        a.comment = b"member comment"
        a.internal_attr = 1
        a.external_attr = 0x21
        a.extra = ntfs
        z.writestr(a, b"hello hello\n")
        b = zipfile.ZipInfo("deep/deflated.bin", (2107, 12, 31, 23, 59, 58))
        b.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(b, bytes(range(256)) * 40)
        z.writestr(zipfile.ZipInfo("\u00fcn\u00ef\u4e2d.txt", (1980, 1, 1, 0, 0, 0)), b"x")


def python_small(members, patch=None):
    """A maker of an archive of (name, bytes, method) written by zipfile;
    patch may change the finished bytes."""
    return lambda cwd, out: write_small(out, members, patch)


def write_small(out, members, patch):
    with zipfile.ZipFile(out, "w") as z:
        for name, data, method in members:
            info = zipfile.ZipInfo("x", (2020, 5, 6, 7, 8, 10))
            info.filename = name  # taken as it is, back slashes included
            info.compress_type = method
            z.writestr(info, data)
    if patch:
        with open(out, "rb") as f:
            data = bytearray(f.read())
        patch(data)
        with open(out, "wb") as f:
            f.write(data)


def flip_bit_of_hello(data):
    data[data.index(b"hello")] ^= 1


def set_central_size(size):
    def patch(data):
        central = data.index(b"PK\x01\x02")
        data[central + 24:central + 28] = struct.pack("<I", size)
    return patch


EXTRACT_ALL = "a.txt bin.dat empty.txt one"
DIGITS = b"0123456789" * 100
STORED, DEFLATED = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED

# name: (suite, tree, maker); a maker takes the tree's folder and the
# archive's path.
FIXTURES = {
    "extract-zip-0.zip": ("e2e", extract_tree, tool("zip -q -0 -X {out} " + EXTRACT_ALL)),
    "extract-zip-1.zip": ("e2e", extract_tree, tool("zip -q -1 -X {out} " + EXTRACT_ALL)),
    "extract-zip-9.zip": ("e2e", extract_tree, tool("zip -q -9 -X {out} " + EXTRACT_ALL)),
    "extract-zip-6-secret.zip":
        ("e2e", extract_tree, tool("zip -q -6 -X -P secret {out} " + EXTRACT_ALL)),
    "extract-7zz-deflate.zip":
        ("e2e", extract_tree, tool("7zz a -bd -tzip -mm=Deflate {out} " + EXTRACT_ALL)),
    "extract-7zz-deflate64.zip":
        ("e2e", extract_tree, tool("7zz a -bd -tzip -mm=Deflate64 {out} " + EXTRACT_ALL)),
    "extract-7zz-stored.zip":
        ("e2e", extract_tree, tool("7zz a -bd -tzip -mm=Copy {out} " + EXTRACT_ALL)),
    "extract-7zz-zipcrypto-secret.zip":
        ("e2e", extract_tree,
         tool("7zz a -bd -tzip -psecret -mem=ZipCrypto {out} " + EXTRACT_ALL)),
    "extract-bsdtar.zip":
        ("e2e", extract_tree, tool("bsdtar --format zip -cf {out} " + EXTRACT_ALL)),
    "extract-python.zip": ("e2e", extract_tree, lambda cwd, out: python_deflated(cwd, out, EXTRACT_ALL.split())),
    "extract-python-descriptors.zip":
        ("e2e", extract_tree, lambda cwd, out: python_streamed(cwd, out, EXTRACT_ALL.split())),
    "extract-zip-right.zip": ("e2e", extract_tree, tool("zip -q -P right {out} a.txt one")),
    "damaged-crc.zip":
        ("e2e", dict, python_small([("m.txt", b"hello world", STORED), ("good.txt", b"fine", STORED)],
                                   flip_bit_of_hello)),
    "console.zip": ("e2e", dict, python_small([("m.txt", b"first line\nsecond line\n", DEFLATED)])),
    "size-small.zip":
        ("e2e", dict, python_small([("m.txt", DIGITS, DEFLATED), ("ok.txt", b"fine", DEFLATED)],
                                   set_central_size(500))),
    "size-large.zip":
        ("e2e", dict, python_small([("m.txt", DIGITS, DEFLATED), ("ok.txt", b"fine", DEFLATED)],
                                   set_central_size(1500))),
    "hostile-names.zip":
        ("e2e", dict, python_small([(name, b"x", STORED) for name in
                                    ["../evil1.txt", "/tmp/qarvo-evil2.txt", "c:evil3.txt", "a/../../evil4.txt",
                                     "ok/fine.txt", "..\\evil5.txt"]])),
    "view-zip-0.zip": ("e2e", view_tree, tool("zip -r -0 {out} .")),
    "view-zip-1.zip": ("e2e", view_tree, tool("zip -r -1 {out} .")),
    "view-zip-6.zip": ("e2e", view_tree, tool("zip -r -6 {out} .")),
    "view-zip-9.zip": ("e2e", view_tree, tool("zip -r -9 {out} .")),
    "view-zip-secret.zip":
        ("e2e", view_tree,
         tool("echo 'the archive comment' | zip -r -9 -P secret -z {out} .")),
    "view-7zz-deflate.zip": ("e2e", view_tree, tool("7zz a -tzip -mm=Deflate {out} .")),
    "view-7zz-deflate64.zip":
        ("e2e", view_tree, tool("7zz a -tzip -mm=Deflate64 {out} .")),
    "view-7zz-stored.zip": ("e2e", view_tree, tool("7zz a -tzip -mm=Copy {out} .")),
    "view-7zz-zipcrypto.zip":
        ("e2e", view_tree, tool("7zz a -tzip -mm=Deflate -psecret -mem=ZipCrypto {out} .")),
    "view-python.zip": ("e2e", dict, python_for_view),
    "view-bsdtar.zip": ("e2e", view_tree, tool("bsdtar --format zip -cf {out} .")),
    "records-python.zip": ("zip", dict, python_records),
    "crypt-stored.zip": ("zip", crypt_tree, tool("zip -q -0 -P 'pass word' {out} text.txt")),
    "crypt-deflated.zip":
        ("zip", crypt_tree, tool("zip -q -9 -P 'pass word' {out} text.txt")),
    # Read from standard input: a true data descriptor follows the data.
    "crypt-streamed.zip":
        ("zip", crypt_tree, tool("zip -q -0 -P 'pass word' {out} - < text.txt")),
    "records-infozip.zip":
        ("zip", records_tree, tool("echo 'the comment' | zip -q -z -r {out} a.txt sub")),
}
for sample in deflate64_samples():
    FIXTURES[f"deflate64-{sample}.zip"] = (
        "codec", lambda sample=sample: {sample: deflate64_samples()[sample]},
        tool("7zz a -tzip -mm=Deflate64 -mx=9 {out} " + sample))


def make(name):
    suite, tree, maker = FIXTURES[name]
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "src")
        os.makedirs(source)
        make_tree(source, tree())
        archive = os.path.join(scratch, name)
        maker(source, archive)
        with open(archive, "rb") as f:
            data = f.read()
    folder = os.path.join(TESTS, suite, "fixtures")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name + ".b64"), "wb") as f:
        f.write(base64.encodebytes(data))
    print(f"{suite}/fixtures/{name}.b64: {len(data)} bytes")


def main():
    os.environ["TZ"] = "UTC"
    time.tzset()
    for name in sys.argv[1:] or FIXTURES:
        make(name)


if __name__ == "__main__":
    main()
