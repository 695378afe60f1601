#!/usr/bin/env bash
# batch.sh - jobs J1, J2 and J3 through scalvo-batch beside the peers of the shared
# bench's peers.sh, in ONE interleaved run, with the goal ratios.
#
#   bench/batch.sh [--runs N] [--build DIR] [--all-peers] [CORPUS_DIR]
#
#   J1  the camera JPEGs -> fit 1600 x 1200, Lanczos3 -> JPEG q75 baseline: exact with 1
#       worker, --fast with 1 worker, and --fast with --jobs 2 (when scalvo-batch has it)
#   J2  the PNGs -> 50 % Lanczos3 -> PNG: 1 worker, and --jobs 2 (when it has it)
#   J3  the JPEGs -> rotate 90 clockwise + greyscale -> grey JPEG q75: 1 worker. The turn
#       comes from an EXIF orientation 6 put into copies of the sources before timing
#       (a row's turn has no command-line switch).
#
# The cases of the peers come from peers.sh itself (its case table, checks, run loop and
# raw table are sourced, not copied); ours are added to its table, so every case takes
# its turn in the same interleaved runs. By default only the peers the goals name run
# (--all-peers runs every one). Peak RSS is the largest process's (GNU time). PNG output
# is compared at zlib 8 without row filters, what scalvo-batch writes at quality 75.
# Peers missing from the machine are installed with apt (not part of the test command).
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
SHARED=${SCALVO_SHARED_BENCH:-$ROOT/../shared/bench}
RUNS=3
BUILD=$ROOT/build
ALL=0
CORPUS_ARG=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=$2; shift 2 ;;
    --build) BUILD=$2; shift 2 ;;
    --all-peers) ALL=1; shift ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    *) CORPUS_ARG=$1; shift ;;
  esac
done
BATCH=$BUILD/src/cli/scalvo-batch
[ -x "$BATCH" ] || { echo "batch: no $BATCH; build first (cmake --build build --target scalvo-batch)" >&2; exit 1; }
[ -f "$SHARED/peers.sh" ] || { echo "batch: no peers.sh in $SHARED" >&2; exit 1; }

# The peers the goals compare with, and the tools this script needs itself.
missing=()
command -v gm > /dev/null || missing+=(graphicsmagick)
command -v vipsthumbnail > /dev/null || missing+=(libvips-tools)
[ -x /usr/bin/time ] || missing+=(time)
command -v djpeg > /dev/null || missing+=(libjpeg-turbo-progs)
command -v exiftool > /dev/null || missing+=(libimage-exiftool-perl)
if [ ${#missing[@]} -gt 0 ]; then
  echo "batch: installing ${missing[*]}" >&2
  if [ "$(id -u)" = 0 ]; then apt-get install -y "${missing[@]}" >&2; else sudo apt-get install -y "${missing[@]}" >&2; fi
fi
# Debian's interpreter has Pillow; the first python3 on PATH may not.
export PYTHON=${PYTHON:-/usr/bin/python3}
export J2_ZLIB=${J2_ZLIB:-8} J2_FILTER=${J2_FILTER:-none}

ONLY='^(j1 floor: djpeg \(decode only\)|j1 floor: djpeg -scale|j1 vipsthumbnail|j2 floor: libpng|j3 Pillow)'
[ "$ALL" = 1 ] && ONLY=""
set -- --runs "$RUNS" --jobs j1,j2,j3 ${ONLY:+--only "$ONLY"} ${CORPUS_ARG:+"$CORPUS_ARG"}
# peers.sh in two halves around the point where its case table is complete. Its own
# folder stands in for the "$0" it would find it by.
peers_part() {
  sed -e "s|^HERE=.*|HERE=$(printf '%q' "$SHARED")|" "$SHARED/peers.sh" | awk -v part="$1" '
    /^NCASES=/ { second = 1 }
    (part == 1 && !second) || (part == 2 && second)'
}
# shellcheck source=/dev/null
source <(peers_part 1)

# --- our cases, into peers.sh's table ------------------------------------------
HAS_JOBS=0
"$BATCH" --help | grep -q -- '--jobs' && HAS_JOBS=1
J1_SET=(--set ResizingMethod="Downsize By Pixels" --set resizewidth=1600 --set resizeheight=1200
  --set keepratioaspect=true --set SamplingMethod=Lanczos3)
J2_SET=(--set ResizingMethod="By Percentage" --set percentage=50 --set SamplingMethod=Lanczos3
  --set imageformat=PNG)
J3_SET=(--set grayscale=true --set ColorSpace="Gray Level")
JPEG_OUT=(--set imageformat=JPEG --set jpgquality=75 --set jpegprogressive=false
  --set jpeghuffman=false)
# One worker per file; --jobs runs files side by side.
ours() { # folder settings...
  local dir=$1; shift
  SCALVO_WORKERS=1 "$BATCH" --quiet --set savefolder="$OUT" --set exifheader=false \
    --set iptcheader=false "$@" "$dir"
}
j1_ours() { ours "$JPGDIR" "${J1_SET[@]}" "${JPEG_OUT[@]}" "$@"; }
j2_ours() { ours "$PNGDIR" "${J2_SET[@]}" "$@"; }
j3_ours() { ours "$J3DIR" "${J3_SET[@]}" "${JPEG_OUT[@]}" "$@"; }
J3DIR=$WORK/j3
mkdir -p "$J3DIR"
for f in "$JPGDIR"/*.jpg; do exiftool -q -n -Orientation=6 -o "$J3DIR/${f##*/}" "$f"; done
export BATCH J3DIR
export -f ours j1_ours j2_ours j3_ours
# The arrays reach the timed `bash -c` as text.
export J1_SET_Q=$(printf '%q ' "${J1_SET[@]}") J2_SET_Q=$(printf '%q ' "${J2_SET[@]}")
export J3_SET_Q=$(printf '%q ' "${J3_SET[@]}") JPEG_OUT_Q=$(printf '%q ' "${JPEG_OUT[@]}")
prelude='eval "J1_SET=($J1_SET_Q) J2_SET=($J2_SET_Q) J3_SET=($J3_SET_Q) JPEG_OUT=($JPEG_OUT_Q)"; '
# One file at a time: without --jobs 1 the program takes one file per processor.
one=""
[ "$HAS_JOBS" = 1 ] && one="--jobs 1"
ONLY="" add j1 "scalvo-batch exact" 1t fit "${prelude}j1_ours $one"
ONLY="" add j1 "scalvo-batch --fast" 1t fit "${prelude}j1_ours --fast $one"
ONLY="" add j2 "scalvo-batch" 1t half "${prelude}j2_ours $one"
ONLY="" add j3 "scalvo-batch" 1t rot "${prelude}j3_ours $one"
if [ "$HAS_JOBS" = 1 ]; then
  ONLY="" add j1 "scalvo-batch --fast --jobs 2" 2p fit "${prelude}j1_ours --fast --jobs 2"
  ONLY="" add j1 "scalvo-batch exact --jobs 2" 2p fit "${prelude}j1_ours --jobs 2"
  ONLY="" add j2 "scalvo-batch --jobs 2" 2p half "${prelude}j2_ours --jobs 2"
fi

# shellcheck source=/dev/null
source <(peers_part 2)

# --- the goals ------------------------------------------------------------------
echo
echo "loadavg now: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
"${PYTHON}" - "$RES/raw.tsv" "$CORPUS/MANIFEST.tsv" "$HAS_JOBS" <<'EOF' | tee "$RES/goals.md"
import csv, statistics, sys

raw, manifest, has_jobs = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
cases = {}
for r in csv.DictReader(open(raw, newline=""), delimiter="\t"):
    c = cases.setdefault((r["job"], r["peer"], r["threads"]), {"wall": [], "cpu": [], "rss": [], "check": set()})
    c["wall"].append(float(r["wall_s"]))
    c["cpu"].append(float(r["user_s"]) + float(r["sys_s"]))
    c["rss"].append(int(r["maxrss_kb"]))
    c["check"].add(r["check"])

def find(job, prefix, threads):
    for (j, p, t), c in cases.items():
        if j == job and p.startswith(prefix) and t == threads:
            return p, statistics.median(c["wall"]), max(c["rss"]), statistics.median(c["cpu"])
    return None

# The largest decoded picture of each job's sources: 24-bit JPEGs, PNGs as 32-bit.
largest = {"jpg": 0, "png": 0}
for r in csv.DictReader(open(manifest, newline=""), delimiter="\t"):
    kind = r["file"].split("/")[0]
    if kind in largest:
        largest[kind] = max(largest[kind], int(r["width"]) * int(r["height"]) * (3 if kind == "jpg" else 4))

print("| case | wall s | CPU s | peak RSS MB | checks |")
print("|---|---:|---:|---:|---|")
for (j, p, t), c in cases.items():
    print(f"| {j} {p} {t} | {statistics.median(c['wall']):.2f} | {statistics.median(c['cpu']):.2f} | {max(c['rss']) / 1024:.0f} | {','.join(sorted(c['check']))} |")
print()
# On a loaded machine (load average above the cores) the CPU-time ratio is the steadier one.
print("| goal | ours s | other s | ratio (wall) | ratio (CPU) | goal | met (wall) |")
print("|---|---:|---:|---:|---:|---:|---|")
goals = [
    ("J1 --jobs 2 (fast) vs vipsthumbnail 2 threads", ("j1", "scalvo-batch --fast --jobs 2", "2p"), ("j1", "vipsthumbnail", "2t"), 0.65),
    ("J1 exact 1 worker vs djpeg decode-only floor", ("j1", "scalvo-batch exact", "1t"), ("j1", "floor: djpeg (decode only)", "1t"), 1.6),
    ("J1 --fast 1 worker vs djpeg -scale floor", ("j1", "scalvo-batch --fast", "1t"), ("j1", "floor: djpeg -scale", "1t"), 1.25),
    ("J1 --fast 1 worker vs vipsthumbnail 1 thread", ("j1", "scalvo-batch --fast", "1t"), ("j1", "vipsthumbnail", "1t"), 0.6),
    ("J2 --jobs 2 vs libpng+zlib floor", ("j2", "scalvo-batch --jobs 2", "2p"), ("j2", "floor: libpng", "1t"), 0.55),
    ("J2 1 worker vs libpng+zlib floor", ("j2", "scalvo-batch", "1t"), ("j2", "floor: libpng", "1t"), 0.55),
    ("J3 1 worker vs Pillow", ("j3", "scalvo-batch", "1t"), ("j3", "Pillow", "1t"), 1.0),
]
for label, ours, other, goal in goals:
    a, b = find(*ours), find(*other)
    if not a or not b:
        print(f"| {label} | {'n/a' if not a else f'{a[1]:.2f}'} | {'n/a' if not b else f'{b[1]:.2f}'} | n/a | n/a | {goal} | n/a |")
        continue
    ratio = a[1] / b[1]
    cpu = a[3] / b[3] if b[3] > 0 else float("nan")
    print(f"| {label} | {a[1]:.2f} | {b[1]:.2f} | {ratio:.2f} | {cpu:.2f} | {goal} | {'yes' if ratio <= goal else 'no'} |")
for label, ours, kind in [("J1 exact 1 worker", ("j1", "scalvo-batch exact", "1t"), "jpg"),
                          ("J1 --fast 1 worker", ("j1", "scalvo-batch --fast", "1t"), "jpg"),
                          ("J2 1 worker", ("j2", "scalvo-batch", "1t"), "png"),
                          ("J3 1 worker", ("j3", "scalvo-batch", "1t"), "jpg")]:
    a = find(*ours)
    if not a:
        continue
    ratio = a[2] * 1024 / largest[kind]
    print(f"| {label} peak RSS vs largest decoded picture ({largest[kind] / 2**20:.0f} MB) | {a[2] / 1024:.0f} MB | | {ratio:.2f} | | 1.5 | {'yes' if ratio <= 1.5 else 'no'} |")
if not has_jobs:
    print()
    print("scalvo-batch lists no --jobs: the --jobs 2 rows are n/a.")
EOF
echo "goals: $RES/goals.md"
