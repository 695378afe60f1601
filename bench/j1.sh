#!/usr/bin/env bash
# j1.sh - job J1 (JPEG in, fit into 1600 x 1200 with Lanczos3, JPEG quality 75 out) through
# scalvo-batch beside `vips resize` and ImageMagick, interleaved in one run, with ratios.
#
#   bench/j1.sh [--runs N] [--workers N] [--jobs N] [--build DIR] [CORPUS_DIR]
#
# CORPUS_DIR defaults to the corpus of make_corpus.sh in the shared bench folder
# ($SCALVO_BENCH_DIR/corpus, default ~/.cache/scalvo-bench/corpus). Every tool writes
# baseline 4:2:0 files with standard Huffman tables and no metadata, one thread
# (VIPS_CONCURRENCY, MAGICK_THREAD_LIMIT, OMP_NUM_THREADS and SCALVO_WORKERS set to the
# worker count, 1 by default); scalvo-batch processes --jobs files at once (1 by default,
# its own default is one per processor). Times are medians of wall time over the runs.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
RUNS=3
WORKERS=1
JOBS=1
BUILD=$ROOT/build
CORPUS=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=$2; shift 2 ;;
    --workers) WORKERS=$2; shift 2 ;;
    --jobs) JOBS=$2; shift 2 ;;
    --build) BUILD=$2; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) CORPUS=$1; shift ;;
  esac
done
CORPUS=${CORPUS:-${SCALVO_BENCH_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/scalvo-bench}/corpus}
BATCH=$BUILD/src/cli/scalvo-batch
[ -x "$BATCH" ] || { echo "j1: no $BATCH; build first (cmake --build build --target scalvo-batch)" >&2; exit 1; }
[ -f "$CORPUS/MANIFEST.tsv" ] || { echo "j1: no corpus at $CORPUS; run ../shared/bench/make_corpus.sh" >&2; exit 1; }
pick() { local c; for c in "$@"; do command -v "$c" >/dev/null 2>&1 && { echo "$c"; return 0; }; done; echo ""; }
VIPS=$(pick vips)
MOGRIFY=$(pick mogrify-im6.q16 mogrify-im6 mogrify)
TIME_BIN=$(pick time)
[ -n "$TIME_BIN" ] || { echo "j1: GNU time is missing (apt-get install time)" >&2; exit 1; }

WORK=$(mktemp -d -t j1.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
# file hscale vscale: the 1600 x 1200 box fit per file, as the peers are given it.
awk -F'\t' -v dir="$CORPUS" 'NR > 1 && $1 ~ /^jpg\// {
    w = $2; h = $3; s = 1600 / w; if (1200 / h < s) s = 1200 / h
    fw = int(w * s + 0.5); fh = int(h * s + 0.5)
    printf "%s/%s %.10f %.10f\n", dir, $1, fw / w, fh / h }' "$CORPUS/MANIFEST.tsv" > "$WORK/list"
MP=$(awk -F'\t' 'NR > 1 && $1 ~ /^jpg\// { s += $2 * $3 } END { printf "%.1f", s / 1e6 }' "$CORPUS/MANIFEST.tsv")

ours() {
  "$BATCH" --jobs "$JOBS" --set savefolder="$1" --set ResizingMethod="Downsize By Pixels" \
    --set resizewidth=1600 --set resizeheight=1200 --set keepratioaspect=true \
    --set SamplingMethod=Lanczos3 --set jpgquality=75 --set jpegprogressive=false \
    --set jpeghuffman=false --set exifheader=false --set iptcheader=false "$CORPUS/jpg" > /dev/null
}
vips_fit() {
  while read -r file hs vs; do
    "$VIPS" resize "$file" "$1/$(basename "$file")[Q=75,strip,optimize-coding=false,interlace=false]" \
      "$hs" --vscale "$vs" --kernel lanczos3 --gap 0
  done < "$WORK/list"
}
magick_fit() {
  "$MOGRIFY" -path "$1" -filter Lanczos -resize 1600x1200 -strip -quality 75 \
    -sampling-factor 2x2 -interlace none -define jpeg:optimize-coding=false "$CORPUS"/jpg/*.jpg
}
export -f ours vips_fit magick_fit
export BATCH CORPUS VIPS MOGRIFY WORK JOBS
# Debian's ImageMagick policy caps the pixel cache; the shared bench lifts it.
[ -d "$ROOT/../shared/bench/im-policy" ] && export MAGICK_CONFIGURE_PATH=$ROOT/../shared/bench/im-policy

CASES=(ours)
[ -n "$VIPS" ] && CASES+=(vips_fit)
[ -n "$MOGRIFY" ] && CASES+=(magick_fit)
cat "$CORPUS"/jpg/* > /dev/null  # warm the page cache
for run in $(seq 1 "$RUNS"); do
  for c in "${CASES[@]}"; do
    out=$WORK/out-$c
    rm -rf "$out" && mkdir -p "$out"
    SCALVO_WORKERS=$WORKERS VIPS_CONCURRENCY=$WORKERS MAGICK_THREAD_LIMIT=$WORKERS OMP_NUM_THREADS=$WORKERS \
      "$TIME_BIN" -f '%e %U' -o "$WORK/time" bash -c "$c \"$out\"" || echo "j1: $c failed" >&2
    n=$(find "$out" -name '*.jpg' | wc -l)
    echo "$c $(tail -n1 "$WORK/time") $n" >> "$WORK/times"
    echo "run $run/$RUNS  $c  $(tail -n1 "$WORK/time" | cut -d' ' -f1) s  ($n files)" >&2
  done
done

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
echo
echo "J1 on $MP MP ($(wc -l < "$WORK/list") JPEGs), $WORKERS worker(s), $JOBS job(s), median of $RUNS runs; loadavg $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-12s %9s %9s %9s %10s\n' case wall_s user_s MP/s ours/case
ours_wall=$(awk '$1 == "ours" { print $2 }' "$WORK/times" | median)
for c in "${CASES[@]}"; do
  wall=$(awk -v c="$c" '$1 == c { print $2 }' "$WORK/times" | median)
  user=$(awk -v c="$c" '$1 == c { print $3 }' "$WORK/times" | median)
  awk -v c="$c" -v w="$wall" -v u="$user" -v mp="$MP" -v o="$ours_wall" \
    'BEGIN { printf "%-12s %9.2f %9.2f %9.1f %10.2f\n", c, w, u, mp / w, o / w }'
done
