#!/usr/bin/env bash
# Runs the reader fuzzers on their seeds:
#   tools/fuzz.sh [SECONDS] [NAMES...]
# SECONDS per fuzzer (default 60); NAMES among the fuzz_* entry points (default all).
# Builds build-fuzz with clang when needed, seeds it from the shared corpus, and prints
# per fuzzer its executions, time and findings. Inputs that crash, hang or blow the
# memory limits (2 GB in all, 512 MB in one allocation) land under build-fuzz/findings/NAME/;
# any finding makes the exit non-zero. Earlier findings, kept under fuzz/regressions/NAME/,
# are replayed first.
# FUZZ_JOBS=N runs N fuzzers at a time (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[ $# -gt 0 ] && shift
all=(jpeg png bmp gif tiff jp2 exif iptc)
[ -f fuzz/fuzz_settings.cpp ] && all+=(settings)
names=("$@")
[ ${#names[@]} -eq 0 ] && names=("${all[@]}")
dir=build-fuzz
shared=${SCALVO_SHARED_DIR:-$(cd .. && pwd)/shared}

if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSCALVO_FUZZ=ON -DSCALVO_BUILD_GUI=OFF -DSCALVO_BUILD_BENCH=OFF >/dev/null
fi
targets=("${names[@]/#/fuzz_}")
[[ " ${names[*]} " == *" settings "* ]] && targets+=(settings_seed)
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"
if [ ! -d "$dir/seeds/jpeg" ]; then
  /usr/bin/python3 tools/fuzzseeds.py "$shared/corpus" "$dir/seeds"
fi
if [[ " ${names[*]} " == *" settings "* ]] && [ ! -d "$dir/seeds/settings" ]; then
  "$dir/fuzz/settings_seed" "$dir/seeds/settings"
fi

# One fuzzer: new inputs go to corpus/NAME, the seeds stay as they are.
run_one() {
  local name=$1
  mkdir -p "$dir/corpus/$name" "$dir/findings/$name" "$dir/seeds/$name" "$dir/logs"
  local regressions=()
  [ -d "fuzz/regressions/$name" ] && regressions=("fuzz/regressions/$name")
  "$dir/fuzz/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 \
    -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/findings/$name/" \
    "$dir/corpus/$name" "$dir/seeds/$name" "${regressions[@]}" >"$dir/logs/$name.log" 2>&1
}

# The findings already there are from earlier runs; only newer ones count.
mkdir -p "$dir/logs"
stamp="$dir/logs/start.$$"
touch "$stamp"
trap 'rm -f "$stamp"' EXIT
declare -A status
jobs_max=${FUZZ_JOBS:-1}
declare -A pids
for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  run_one "$name" &
  pids[$name]=$!
done
for name in "${names[@]}"; do
  status[$name]=0
  wait "${pids[$name]}" || status[$name]=$?
done

# The timeout is wall-clock time, and on a busy machine a starved fuzzer can pass it on
# an input that is not slow at all: a timeout counts only when the input, replayed alone,
# times out again. The others are kept under findings/NAME/starved/.
confirm_timeouts() {
  local name=$1 file
  for file in $(find "$dir/findings/$name" -maxdepth 1 -type f -name 'timeout-*' -newer "$stamp"); do
    if "$dir/fuzz/fuzz_$name" -timeout=10 -rss_limit_mb=2048 "$file" >/dev/null 2>&1; then
      mkdir -p "$dir/findings/$name/starved"
      mv "$file" "$dir/findings/$name/starved/"
    fi
  done
}

failed=0
printf '%-9s %12s %8s %9s\n' fuzzer executions seconds findings
for name in "${names[@]}"; do
  log="$dir/logs/$name.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  confirm_timeouts "$name"
  found=$(find "$dir/findings/$name" -maxdepth 1 -type f -newer "$stamp" | wc -l)
  starved=0
  if [ -d "$dir/findings/$name/starved" ]; then
    starved=$(find "$dir/findings/$name/starved" -type f -newer "$stamp" | wc -l)
  fi
  if [ "${status[$name]}" -ne 0 ] && [ "$found" -eq 0 ] && [ "$starved" -eq 0 ]; then found=1; fi
  printf '%-9s %12s %8s %9s' "$name" "${runs:-?}" "${time:-?}" "$found"
  if [ "$starved" -gt 0 ]; then printf '  (stopped early: a timeout that did not replay)'; fi
  printf '\n'
  if [ "$found" -ne 0 ]; then
    failed=1
    grep -m3 -E 'ERROR: |SUMMARY: |runtime error' "$log" | sed 's/^/  /' || true
    find "$dir/findings/$name" -maxdepth 1 -type f -newer "$stamp" | head -3 | sed 's/^/  /'
  fi
done
exit $failed
