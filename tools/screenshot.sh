#!/usr/bin/env bash
# Starts the window on a virtual X server with a list loaded and saves a screenshot.
#   tools/screenshot.sh [OUT.png] [FILE|FOLDER]...
# Without files, the corpus's JPEG samples are listed. Builds the window first when needed.
set -euo pipefail
cd "$(dirname "$0")/.."

out=$(realpath -m "${1:-/tmp/scalvo-window.png}")
[ $# -gt 0 ] && shift
items=("$@")
[ ${#items[@]} -gt 0 ] || items=("$(realpath ../shared/corpus/jpeg/pillow)")

bin=build/src/gui/scalvo
if [ ! -x "$bin" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j 2 --target scalvo
fi

# The window needs a moment to lay out and to search the folders it was given.
delay=${SCALVO_SCREENSHOT_DELAY:-4}
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$1" "${@:4}" &
  app=$!
  sleep "$3"
  import -window root "$2"
  kill "$app"
' screenshot "$bin" "$out" "$delay" "${items[@]}"
echo "$out"
