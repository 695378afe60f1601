#!/usr/bin/env bash
# kernels.sh - the resampling benchmarks on a real 6000 x 4000 photo, beside `vips resize`
# (Lanczos3, no box pre-shrink) on the same picture with one and two threads.
#
#   bench/kernels.sh [--build DIR] [--runs N] [PHOTO.jpg]
#
# PHOTO defaults to jpg/05_path.jpg of the shared bench corpus. vips reads the picture
# from its own uncompressed format, so its times hold the resize and little else; its
# process start (timed on a 1 x 1 crop) is taken off.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "$HERE/.." && pwd)/build
RUNS=5
PHOTO=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
    *) PHOTO=$1; shift ;;
  esac
done
PHOTO=${PHOTO:-${SCALVO_BENCH_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/scalvo-bench}/corpus/jpg/05_path.jpg}
WORK=$(mktemp -d -t kernels.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
if [ -f "$PHOTO" ]; then
  djpeg -outfile "$WORK/photo.ppm" "$PHOTO"
  export SCALVO_BENCH_PHOTO=$WORK/photo.ppm
else
  echo "kernels: no $PHOTO; the benchmark makes up a picture and vips is skipped" >&2
fi

"$BUILD/bench/bench_resample" --benchmark_min_time=1 --benchmark_repetitions="$RUNS" \
  --benchmark_report_aggregates_only=true

if command -v vips >/dev/null 2>&1 && [ -f "$WORK/photo.ppm" ]; then
  vips copy "$WORK/photo.ppm" "$WORK/photo.v"
  read -r w h < <(vipsheader -f width "$WORK/photo.v" | tr '\n' ' '; vipsheader -f height "$WORK/photo.v")
  scale=$(awk -v w="$w" 'BEGIN { printf "%.10f", 1600 / w }')
  median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
  timed() { /usr/bin/time -f '%e' "$@" 2>&1 >/dev/null | tail -n1; }
  for t in 1 2; do
    start=$(for i in $(seq "$RUNS"); do VIPS_CONCURRENCY=$t timed vips extract_area "$WORK/photo.v" "$WORK/o.v" 0 0 1 1; done | median)
    full=$(for i in $(seq "$RUNS"); do VIPS_CONCURRENCY=$t timed vips resize "$WORK/photo.v" "$WORK/o.v" "$scale" --kernel lanczos3 --gap 0; done | median)
    awk -v t="$t" -v s="$start" -v f="$full" -v w="$w" -v h="$h" 'BEGIN {
      printf "vips resize lanczos3 %dx%d to 1600 wide, %d thread(s): %.3f s, %.3f s less start = %.1f src_MP/s\n",
             w, h, t, f, f - s, w * h / 1e6 / (f - s) }'
  done
fi
