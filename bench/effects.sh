#!/usr/bin/env bash
# effects.sh - Blur radius 8 and a 3 x 3 convolution of a 12-megapixel photo through
# bench_effects with 1 and 2 workers, beside ImageMagick's `-blur 0x8` and `-convolve`
# on the same picture with `-limit thread 1` and `2`, in one run, with ratios.
#
#   bench/effects.sh [--build DIR] [--runs N] [PHOTO.jpg]
#
# PHOTO defaults to jpg/05_path.jpg of the shared bench corpus, else to a sample photo of
# ../shared/corpus; it is brought to 4000 x 3000 unless it already is 12 megapixels or so.
# ImageMagick reads the picture from its memory-mapped cache format, so its times hold the
# filter and little else; its start (timed with no operation) is taken off. Ratios are
# ImageMagick's time over ours: above 1 means we are faster. The machine may be shared:
# the CPU columns (all threads of the process) are steadier than wall time under load.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
BUILD=$ROOT/build
RUNS=3
PHOTO=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) PHOTO=$1; shift ;;
  esac
done
if [ -z "$PHOTO" ]; then
  PHOTO=${SCALVO_BENCH_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/scalvo-bench}/corpus/jpg/05_path.jpg
  [ -f "$PHOTO" ] || PHOTO=$ROOT/../shared/corpus/exif/exifsamples/jpg/gps/DSCN0010.jpg
fi
[ -f "$PHOTO" ] || { echo "effects: no photo $PHOTO" >&2; exit 1; }
command -v convert >/dev/null || { echo "effects: ImageMagick's convert is needed" >&2; exit 1; }
# Debian's policy caps the pixel cache below what a 12-megapixel picture needs.
if [ -d "$ROOT/../shared/bench/im-policy" ]; then
  export MAGICK_CONFIGURE_PATH=$ROOT/../shared/bench/im-policy
fi

WORK=$(mktemp -d -t effects.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
read -r w h < <(identify -format '%w %h\n' "$PHOTO" | head -n1)
if [ $((w * h)) -ge 11000000 ] && [ $((w * h)) -le 13000000 ]; then
  convert "$PHOTO" "$WORK/photo.ppm"
else
  convert "$PHOTO" -resize '4000x3000!' "$WORK/photo.ppm"
fi
convert "$WORK/photo.ppm" "$WORK/photo.mpc"
read -r w h < <(identify -format '%w %h\n' "$WORK/photo.ppm")
echo "photo: $PHOTO as ${w}x${h}, $RUNS runs each, load: $(cut -d' ' -f1-3 /proc/loadavg)"

# Ours: medians of wall and process CPU time in milliseconds.
SCALVO_BENCH_PHOTO=$WORK/photo.ppm "$BUILD/bench/bench_effects" --benchmark_repetitions="$RUNS" \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/real_time(_median)?"?,/ { gsub(/"/, "", $1); split($1, p, "/"); print p[1], p[2], $3, $4 }' \
    > "$WORK/ours.txt"

# ImageMagick: medians of wall and user + system seconds, less those of doing nothing.
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
im() {  # threads, operation... -> "wall cpu" in ms
  local t=$1; shift
  for i in $(seq "$RUNS"); do
    /usr/bin/time -f '%e %U %S' convert -limit thread "$t" "$WORK/photo.mpc" "$@" null: 2>&1 |
      tail -n1
  done > "$WORK/im.txt"
  echo "$(awk '{ print $1 * 1000 }' "$WORK/im.txt" | median) $(awk '{ print ($2 + $3) * 1000 }' "$WORK/im.txt" | median)"
}

printf '%-16s %7s | %9s %9s | %9s %9s | %6s %6s\n' case threads ours_ms ours_cpu im_ms im_cpu wall_x cpu_x
for t in 1 2; do
  read -r bw bc < <(im "$t")
  for name in BM_Blur8 BM_Convolve3x3; do
    if [ "$name" = BM_Blur8 ]; then
      read -r iw ic < <(im "$t" -blur 0x8)
    else
      read -r iw ic < <(im "$t" -convolve 0,-1,0,-1,5,-1,0,-1,0)
    fi
    read -r ow oc < <(awk -v n="$name" -v t="$t" '$1 == n && $2 == t { print $3, $4 }' "$WORK/ours.txt")
    awk -v n="$name" -v t="$t" -v ow="$ow" -v oc="$oc" -v iw="$iw" -v ic="$ic" -v bw="$bw" -v bc="$bc" 'BEGIN {
      iw -= bw; ic -= bc
      printf "%-16s %7d | %9.0f %9.0f | %9.0f %9.0f | %6.2f %6.2f\n", n, t, ow, oc, iw, ic, iw / ow, ic / oc }'
  done
done
