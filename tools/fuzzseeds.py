#!/usr/bin/python3
"""Builds the fuzzers' seed folders from the shared picture corpus.

usage: fuzzseeds.py CORPUS OUT

OUT/<name>/ gets one file per distinct corpus file of that format, prefixed with the
options byte the reader entry points expect (0: whole picture, default options). The exif
and iptc seeds are the APP1 "Exif" and APP13 payloads of every JPEG in the corpus.
"""
import hashlib
import os
import struct
import sys

# Which corpus folders feed which reader, and the magic that tells a file belongs there.
READERS = {
    "jpeg": (["jpeg", "exif"], [b"\xff\xd8"]),
    "png": (["png"], [b"\x89PNG"]),
    "bmp": (["bmp"], [b"BM", b"BA"]),
    "gif": (["gif"], [b"GIF"]),
    "tiff": (["tiff", "exif"], [b"II*\x00", b"MM\x00*"]),
    "jp2": (["jp2"], [b"\x00\x00\x00\x0cjP", b"\xff\x4f\xff\x51"]),
}
# Larger seeds slow every run and add little: a 10-megapixel JPEG 2000 picture alone takes
# longer than the fuzzers' per-input timeout under the sanitizers.
MAX_SEED_BYTES = 1 << 20
MAX_SEED_PIXELS = 1 << 21


def small_pictures(corpus):
    """The corpus files (relative paths) the manifest lists as at most MAX_SEED_PIXELS large,
    and every file a reader should refuse (they must be refused quickly whatever they claim)."""
    small = set()
    with open(os.path.join(corpus, "manifest.tsv")) as f:
        header = f.readline().rstrip("\n").split("\t")
        at = {name: header.index(name)
              for name in ("file", "width", "height", "expected_readable")}
        for line in f:
            cells = line.rstrip("\n").split("\t")
            try:
                pixels = int(cells[at["width"]]) * int(cells[at["height"]])
            except ValueError:
                pixels = 0  # unknown: a damaged file, small enough to keep
            if pixels <= MAX_SEED_PIXELS or cells[at["expected_readable"]] != "yes":
                small.add(cells[at["file"]])
    return small


def corpus_files(corpus, folders, small):
    for folder in folders:
        for root, _, names in os.walk(os.path.join(corpus, folder)):
            for name in sorted(names):
                path = os.path.join(root, name)
                if os.path.relpath(path, corpus) in small and os.path.getsize(path) <= MAX_SEED_BYTES:
                    yield path


def jpeg_segments(data):
    """(marker, payload) of every segment before the first scan."""
    pos = 2
    while pos + 4 <= len(data) and data[pos] == 0xFF:
        marker = data[pos + 1]
        if marker == 0xFF:
            pos += 1
            continue
        if marker in (0xD8, 0x01) or 0xD0 <= marker <= 0xD7:
            pos += 2
            continue
        (length,) = struct.unpack(">H", data[pos + 2:pos + 4])
        if length < 2:
            return
        yield marker, data[pos + 4:pos + 2 + length]
        if marker == 0xDA:
            return
        pos += 2 + length


def write_seed(out, name, payload):
    folder = os.path.join(out, name)
    os.makedirs(folder, exist_ok=True)
    digest = hashlib.sha1(payload).hexdigest()
    with open(os.path.join(folder, digest), "wb") as f:
        f.write(payload)


def main():
    corpus, out = sys.argv[1], sys.argv[2]
    small = small_pictures(corpus)
    for name, (folders, magics) in READERS.items():
        for path in corpus_files(corpus, folders, small):
            with open(path, "rb") as f:
                data = f.read()
            if not any(data.startswith(m) for m in magics):
                continue
            write_seed(out, name, b"\x00" + data)
            if name != "jpeg":
                continue
            for marker, payload in jpeg_segments(data):
                if marker == 0xE1 and payload.startswith(b"Exif\x00"):
                    write_seed(out, "exif", payload)
                elif marker == 0xED:
                    write_seed(out, "iptc", payload)
    for name in list(READERS) + ["exif", "iptc"]:
        folder = os.path.join(out, name)
        count = len(os.listdir(folder)) if os.path.isdir(folder) else 0
        print(f"{name}: {count} seeds")


if __name__ == "__main__":
    main()
