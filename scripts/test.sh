#!/usr/bin/env bash
# Builds everything and runs the whole test suite: first a Release build
# with the benchmarks and the fuzz targets (their corpus replays included), a short soak run of the show, the
# Debian package built and checked by lintian (scripts/build-deb.sh), then
# (unless IMAGESAVER_SKIP_SANITIZE=1) the same suite under AddressSanitizer
# and UndefinedBehaviorSanitizer, and the tests of the threaded parts (the
# transition driver, the music) under ThreadSanitizer. Tests run on a session
# bus of their own, never the machine's.
#
# Each stage says when it starts and how long the one before took. Builds
# and suites write their whole output to a log in their build folder
# (build.log, ctest.log); what is printed is a summary: the failures with
# their output, the slowest tests and each log's last lines when a step
# fails. A threaded test program that runs past IMAGESAVER_TSAN_TIMEOUT
# seconds (default 900) fails rather than holding the run up.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${IMAGESAVER_SKIP_SETUP:-0}" != 1 ]; then scripts/setup-debian.sh; fi
jobs="$(nproc)"
# A sanitizer build's compiler takes up to a gigabyte: no more compilers at
# once than about 1.5 GB of available memory each, so a machine with many
# cores and little memory does not swap.
memory_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
build_jobs=$(( memory_kb / 1500000 ))
if [ "$build_jobs" -lt 1 ]; then build_jobs=1; fi
if [ "$build_jobs" -gt "$jobs" ]; then build_jobs=$jobs; fi
# The sanitizer builds carry line tables only (their reports name files and
# lines) and compile the tests at -O1, the program's own code at -O2: a test
# file compiles in under half the time -O2 -g takes under the sanitizers,
# and the pixel loops keep their speed.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
                 "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DIMAGESAVER_PROGRAM_OPTIMIZATION=-O2)

stage_started=$SECONDS
stage() {  # name
  echo "== test.sh: $1 (at ${SECONDS} s; the step before took $((SECONDS - stage_started)) s)"
  stage_started=$SECONDS
}

# Runs a command with its output in `log`; on failure prints the log's end.
logged() {  # log, command...
  local log="$1"; shift
  mkdir -p "$(dirname "$log")"
  if ! "$@" >"$log" 2>&1; then
    echo "test.sh: failed: $* (the end of $log follows)" >&2
    tail -n 150 "$log" >&2
    return 1
  fi
}

# What a suite printed, shortened: every test that did not pass with its
# output, the summary, and the ten slowest tests.
summarize_suite() {  # ctest log
  local log="$1"
  # The lines of passing tests and their starts are dropped; failures,
  # output shown on failure and the summary stay.
  grep -v -E '^ +Start +[0-9]+: |Test +#[0-9]+: .* Passed +[0-9.]+ sec$' "$log" | grep -v '^$' | tail -n 400 || true
  echo "slowest tests:"
  grep -E 'Test +#[0-9]+: .* sec$' "$log" | sed -E 's/^.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/  \2 s  \1/' |
    sort -rn -k1,1 | head -n 10 || true
}

run_suite() {  # build-dir, extra cmake args...
  local dir="$1"; shift
  logged "$dir/configure.log" cmake -S . -B "$dir" -G Ninja "$@"
  logged "$dir/build.log" cmake --build "$dir" -j"$build_jobs"
  stage "tests in $dir"
  # One session bus of the suite's own for every test (tests/support/with-session-bus.sh).
  local status=0
  dbus-run-session -- sh -c 'IMAGESAVER_TEST_BUS="$DBUS_SESSION_BUS_ADDRESS" exec "$@"' suite \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300 >"$dir/ctest.log" 2>&1 || status=$?
  summarize_suite "$dir/ctest.log"
  return "$status"
}

stage "Release build"
run_suite build -DCMAKE_BUILD_TYPE=Release -DIMAGESAVER_BENCH=ON -DIMAGESAVER_FUZZ_TARGETS=ON
stage "soak"
IMAGESAVER_BUILD=build scripts/soak.sh -n 40 -s 5 -o build/soak-short
stage "Debian package"
IMAGESAVER_JOBS=$build_jobs logged build/deb.log scripts/build-deb.sh -o build/deb
grep -E '^(build-deb|lintian|[IWE]: )' build/deb.log | tail -n 40 || true

if [ "${IMAGESAVER_SKIP_SANITIZE:-0}" != 1 ]; then
  stage "AddressSanitizer and UndefinedBehaviorSanitizer build"
  (
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    run_suite build-asan "${sanitizer_flags[@]}" -DIMAGESAVER_SANITIZE=ON -DIMAGESAVER_FUZZ_TARGETS=ON
  )

  # ThreadSanitizer: the threaded parts' test programs, run directly.
  stage "ThreadSanitizer build"
  threaded=(transition_prismscreen_widget_test runner_test decode_slot_test music_mpeg_player_test music_decoder_module_test
            music_playlist_test music_media_player_test settings_picture_walk_test settings_media_lists_test platform_owned_worker_test platform_owner_hand_off_test platform_memory_file_test startup_show_overrides_test startup_saver_opening_test
            picture_picture_row_assembly_test picture_photo_date_index_test picture_picture_heif_test dialog_caption_example_test)
  logged build-tsan/configure.log cmake -S . -B build-tsan -G Ninja "${sanitizer_flags[@]}" -DIMAGESAVER_TSAN=ON
  logged build-tsan/build.log cmake --build build-tsan -j"$build_jobs" --target "${threaded[@]}"
  export TSAN_OPTIONS="halt_on_error=1:die_after_fork=0:second_deadlock_stack=1:suppressions=$PWD/tests/tsan-suppressions.txt"
  # Tests that start no thread of their own but draw a moving frame: Qt's
  # raster engine splits a smooth drawImage across Qt's thread pool and waits
  # for it inside Qt, built without ThreadSanitizer, so the checker reports
  # the pool's hand-over of every piece as a race.
  declare -A skipped=([runner_test]="PicturePreparation.ACompositionTakenAgainMovesUnderItsStillCaption")
  for test in "${threaded[@]}"; do
    stage "ThreadSanitizer: $test"
    QT_QPA_PLATFORM=offscreen logged build-tsan/"$test".log timeout -k 10 "${IMAGESAVER_TSAN_TIMEOUT:-900}" \
      tests/support/with-session-bus.sh build-tsan/bin/"$test" --gtest_brief=1 \
      ${skipped[$test]:+--gtest_filter=-${skipped[$test]}}
  done
fi
stage "done"
