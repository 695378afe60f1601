#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine:
#   ./scalvo.sh run [ARGS...]    install what is missing, build, open the window (files and
#                                folders given go on its list); without a display, run
#                                scalvo-batch with the arguments instead
#   ./scalvo.sh batch [ARGS...]  install what is missing, build, run scalvo-batch
#   ./scalvo.sh test             install what is missing, build, run every test
set -euo pipefail
cd "$(dirname "$0")"

# Everything the build, the tests and the independent checks need.
packages=(
  build-essential cmake ninja-build pkg-config git clang-format
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libopenjp2-7-dev libzip-dev libpugixml-dev
  libfreetype-dev libfontconfig-dev fonts-liberation qt6-base-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-pil python3-numpy imagemagick libtiff-tools libimage-exiftool-perl
  libopenjp2-tools pngcheck giflib-tools libjpeg-turbo-progs xvfb xauth
  desktop-file-utils appstream man-db unzip libxml2-utils pandoc groff clang libclang-rt-14-dev
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

setup() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

jobs=$(nproc 2>/dev/null || echo 2)

build() { # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

cmd=${1:-}
[ $# -gt 0 ] && shift
case "$cmd" in
  run)
    setup
    build build
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      exec build/src/gui/scalvo "$@"
    fi
    exec build/src/cli/scalvo-batch "$@"
    ;;
  batch)
    setup
    build build
    exec build/src/cli/scalvo-batch "$@"
    ;;
  test)
    setup
    # Sources follow .clang-format; a drift fails the run before anything is built.
    git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
    # Our own code builds without a warning.
    build build -DSCALVO_WERROR=ON
    ctest --test-dir build --output-on-failure -j "$jobs"
    # Decoders meet hostile files: run the tests again under AddressSanitizer (the window
    # and the benchmarks are left out of this pass).
    build build-asan -DSCALVO_SANITIZE=ON -DSCALVO_BUILD_GUI=OFF -DSCALVO_BUILD_BENCH=OFF
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
    # Threads meet shared state: the tests that run threads once more under
    # ThreadSanitizer; any race it reports fails them.
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Release -DSCALVO_TSAN=ON \
      -DSCALVO_BUILD_GUI=OFF -DSCALVO_BUILD_BENCH=OFF >/dev/null
    cmake --build build-tsan -j "$jobs" --target engine_tests job_tests
    ctest --test-dir build-tsan -L threaded --output-on-failure -j "$jobs"
    # Every reader also meets fuzzed input: each fuzzer (built with clang in build-fuzz)
    # runs 20 seconds from its corpus seeds; a finding fails the run.
    tools/fuzz.sh 20
    ;;
  *)
    echo "usage: $0 run [ARGS...] | $0 batch [ARGS...] | $0 test" >&2
    exit 2
    ;;
esac
