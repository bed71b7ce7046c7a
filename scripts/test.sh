#!/usr/bin/env bash
# Builds everything and runs the whole test suite: first a Release build,
# then (unless IMAGESAVER_SKIP_SANITIZE=1) the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${IMAGESAVER_SKIP_SETUP:-0}" != 1 ]; then scripts/setup-debian.sh; fi
jobs="$(nproc)"

run_suite() {  # build-dir, extra cmake args...
  local dir="$1"; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j"$jobs"
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300
}

run_suite build -DCMAKE_BUILD_TYPE=Release
if [ "${IMAGESAVER_SKIP_SANITIZE:-0}" != 1 ]; then
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  run_suite build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIMAGESAVER_SANITIZE=ON -DIMAGESAVER_BENCH=OFF
fi
