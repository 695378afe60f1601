#!/usr/bin/env bash
# Soak test of the save path: no file is ever lost, whatever fails.
#   tools/soak.sh [N=1000]
# Builds N files in a temporary folder (good copies of corpus pictures, truncated and
# bit-flipped ones, read-only files, a read-only folder, files that vanish after they
# were listed, GIFs the list leaves alone) and runs one scalvo-batch over them that
# writes every picture over its source ("[Source Folder]", "As Is") while the save step's
# test hook SCALVO_TEST_FAIL_SAVE makes random saves fail part-way. Then a second run
# enlarges a smaller set on a file system that fills up part-way. After each run every
# source must be unchanged or replaced by a valid picture of its format, no hidden
# temporary file may be left, every failure must be logged and the exit status must say
# so. Prints the counts; exits 1 on any fault.
# Environment: SCALVO_BATCH (default build/src/cli/scalvo-batch), SOAK_SEED (default 1),
# SOAK_FAIL_PERCENT (default 10), SOAK_DISK=loop or ulimit (a loop file system or a file
# size limit stands for the full disk instead of a tmpfs), SOAK_KEEP (set: keep the folder and the first run's logs).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
n=${1:-1000}
seed=${SOAK_SEED:-1}
percent=${SOAK_FAIL_PERCENT:-10}
batch=$(realpath "${SCALVO_BATCH:-$here/../build/src/cli/scalvo-batch}")
py=/usr/bin/python3
helper="$here/soakfiles.py"

work=$(mktemp -d /tmp/scalvo-soak.XXXXXX)
mounted=""
cleanup() {
  [ -n "$mounted" ] && umount "$mounted" 2>/dev/null || true
  if [ -n "${SOAK_KEEP:-}" ]; then
    echo "files kept in $work"
  else
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
  fi
}
trap cleanup EXIT

# Read-only files and folders stop only an unprivileged writer: as root, run as nobody.
as_user=()
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 755 "$work"
fi

# Runs scalvo-batch over folder $1/files with the settings that follow; the files named in
# $1/vanish go away as soon as the list is built. Sets $status.
run() {
  local folder=$1
  shift
  [ -n "${as_user[*]}" ] && chown -R 65534:65534 "$folder"
  set +e
  "${as_user[@]}" nice "$batch" --recursive --log "$folder/log" \
    --set "savefolder=[Source Folder]/" --set retainfolderstructure=true \
    --set "imageformat=As Is" "$@" "$folder/files" 2>"$folder/stderr" |
    while IFS= read -r line; do
      if [[ $line == *"Images Added" && -f $folder/vanish ]]; then
        xargs -r -d '\n' rm -f <"$folder/vanish"
      fi
    done
  status=${PIPESTATUS[0]}
  set -e
}

faults=0

echo "== $n files, saves failing at random (${percent}% of them, seed $seed)"
one="$work/one"
mkdir -p "$one"
"$py" "$helper" make "$one" "$n" "$seed"
find "$one/files/zz-missing" -type f >"$one/vanish" 2>/dev/null || true
SCALVO_TEST_FAIL_SAVE="$percent:$seed" run "$one"
"$py" "$helper" check "$one" "$one/log" "$one/stderr" "$status" || faults=1

m=$((n / 4 + 1))
echo "== $m files, the disk filling up part-way"
# The files are made twice from the same seed: once to measure them, once on a file
# system with room for them and a quarter more, which enlarged copies fill part-way.
"$py" "$helper" make "$work/measure" "$m" $((seed + 1)) --plain
room=$(($(du -sk "$work/measure/files" | cut -f1) * 5 / 4 + 64))
two="$work/two"
mkdir -p "$two"
# A small file system of its own: tmpfs, else a loop file system, else a file size limit.
how="file size limit"
if [ "${SOAK_DISK:-}" != ulimit ]; then
  if [ "${SOAK_DISK:-}" != loop ] && mount -t tmpfs -o size=${room}k tmpfs "$two" 2>/dev/null; then
    how=tmpfs
    mounted=$two
  elif truncate -s $((room + 320))k "$work/disk.img" && mkfs.ext2 -q -F -m 0 -N 1024 "$work/disk.img" \
    >/dev/null 2>&1 && mount -o loop "$work/disk.img" "$two" 2>/dev/null; then
    how="loop file system"
    mounted=$two
  fi
fi
"$py" "$helper" make "$two" "$m" $((seed + 1)) --plain
if [ -z "$mounted" ]; then
  ulimit -f 64
  trap '' XFSZ
fi
echo "(by $how)"
run "$two" --set "ResizingMethod=By Percentage" --set percentage=150
"$py" "$helper" check "$two" "$two/log" "$two/stderr" "$status" || faults=1
if ! grep -q "^Error Saving" "$two/log"; then
  echo "  FAULT: the disk never filled up"
  faults=1
fi

exit $faults
