"""Builds the files of a soak run and checks what the run left of them (see soak.sh).

  soakfiles.py make FOLDER N SEED [--plain]   writes FOLDER/files/... and FOLDER/files.json
  soakfiles.py check FOLDER LOG STDERR STATUS prints the counts; exit status 1 on a fault

--plain builds good and damaged files only (for the disk-full run).
"""
import csv
import warnings
import hashlib
import json
import os
import random
import re
import stat
import sys

warnings.simplefilter("ignore")
CORPUS = os.environ.get("SCALVO_CORPUS", os.path.join(os.path.dirname(__file__), "..", "..",
                                                      "shared", "corpus"))
# The formats the list admits, and one it does not (left alone by the run).
LISTED = {"jpeg": ".jpg", "png": ".png", "bmp": ".bmp", "tiff": ".tif"}
PILLOW_FORMAT = {".jpg": "JPEG", ".png": "PNG", ".bmp": "BMP", ".tif": "TIFF", ".gif": "GIF"}


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def pool():
    """Small readable corpus files by extension."""
    files = {ext: [] for ext in list(LISTED.values()) + [".gif"]}
    with open(os.path.join(CORPUS, "manifest.tsv")) as f:
        for row in csv.DictReader(f, delimiter="\t"):
            fmt = row["file"].split("/")[0]
            if row["expected_readable"] != "yes" or int(row["bytes"]) > 200_000:
                continue
            ext = LISTED.get(fmt, ".gif" if fmt == "gif" else None)
            if ext:
                files[ext].append(os.path.join(CORPUS, row["file"]))
    return files


def make(folder, n, seed, plain):
    rng = random.Random(seed)
    sources = pool()
    root = os.path.join(folder, "files")
    entries = []
    # One pattern of twenty: mostly good files, and each kind of trouble.
    pattern = ["good"] * 11 + ["gif", "truncated", "flipped"]
    if not plain:
        pattern += ["readonly", "rofolder", "missing"]
    pattern += ["good"] * (20 - len(pattern))
    for i in range(n):
        kind = pattern[i % len(pattern)]
        ext = ".gif" if kind == "gif" else rng.choice(list(LISTED.values()))
        with open(rng.choice(sources[ext]), "rb") as f:
            data = bytearray(f.read())
        if kind == "truncated":
            data = data[: max(1, int(len(data) * rng.uniform(0.1, 0.9)))]
        elif kind == "flipped":
            for _ in range(rng.randint(1, 8)):
                at = rng.randrange(min(64, len(data) - 1), len(data))
                data[at] ^= 1 << rng.randrange(8)
        sub = {"rofolder": "ro", "missing": "zz-missing"}.get(kind, "d%02d" % (i % 10))
        rel = os.path.join(sub, "f%05d%s" % (i, ext))
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        if kind == "readonly":
            os.chmod(path, 0o444)
        entries.append({"rel": rel, "kind": kind, "sha": digest(path),
                        "inode": os.stat(path).st_ino})
    if os.path.isdir(os.path.join(root, "ro")):
        os.chmod(os.path.join(root, "ro"), 0o555)
    with open(os.path.join(folder, "files.json"), "w") as f:
        json.dump(entries, f)


def is_picture(path, ext):
    from PIL import Image
    try:
        with Image.open(path) as im:
            im.load()
            return im.format == PILLOW_FORMAT[ext]
    except Exception:
        return False


def check(folder, log_path, stderr_path, status):
    root = os.path.join(folder, "files")
    with open(os.path.join(folder, "files.json")) as f:
        entries = json.load(f)
    with open(log_path, errors="replace") as f:
        log = f.read().splitlines()
    with open(stderr_path, errors="replace") as f:
        injected = re.findall(r"^Test hook: the save of (.*) fails at byte \d+$", f.read(), re.M)
    faults = []
    lost = replaced = 0
    for e in entries:
        path = os.path.join(root, e["rel"])
        ext = os.path.splitext(path)[1]
        if e["kind"] == "missing":
            if os.path.exists(path):
                faults.append("a missing file came back: " + e["rel"])
            continue
        if not os.path.exists(path):
            lost += 1
            faults.append("gone: " + e["rel"])
        elif os.stat(path).st_ino == e["inode"]:
            if digest(path) != e["sha"]:
                lost += 1
                faults.append("changed in place: " + e["rel"])
        elif e["kind"] in ("gif", "readonly", "rofolder"):
            lost += 1
            faults.append("replaced though it may not be: " + e["rel"])
        elif not is_picture(path, ext):
            lost += 1
            faults.append("replaced by a broken file: " + e["rel"])
        else:
            replaced += 1
    temporaries = [os.path.join(d, name) for d, dirs, files in os.walk(root)
                   for name in dirs + files if name.startswith(".")]
    faults += ["temporary file left: " + t for t in temporaries]

    errors = [line for line in log if line.startswith("Error ")]
    summary = [line for line in log if line.startswith("Saved ")]
    saved = failed = skipped = 0
    if summary:
        saved, failed, skipped = map(int, re.findall(r"\d+", summary[-1])[:3])
    elif any(line.startswith("Completed Processing") for line in log):
        saved = sum(1 for e in entries if e["kind"] != "gif" and e["kind"] != "missing")
    else:
        faults.append("the run did not complete")
    if len(errors) != failed:
        faults.append("%d error lines for %d failed files" % (len(errors), failed))
    if replaced != saved:
        faults.append("%d files replaced, %d reported saved" % (replaced, saved))
    for name in set(injected):
        if sum(1 for line in errors if line == "Error Saving " + name) < injected.count(name):
            faults.append("injected failure not logged: " + name)
    must_fail = len(injected) + sum(1 for e in entries if e["kind"] in ("readonly", "rofolder"))
    if failed < must_fail:
        faults.append("%d failures logged, at least %d expected" % (failed, must_fail))
    if (failed or skipped) and status == 0:
        faults.append("exit status 0 after failures")

    for fault in faults[:20]:
        print("  FAULT:", fault)
    print("files: %d" % len(entries))
    print("failures injected: %d" % len(injected))
    print("failures logged: %d (saved %d, skipped %d)" % (failed, saved, skipped))
    print("sources lost: %d" % lost)
    print("temporary files left: %d" % len(temporaries))
    return 1 if faults else 0


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), "--plain" in sys.argv)
    else:
        sys.exit(check(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])))
