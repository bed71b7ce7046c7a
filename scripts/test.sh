#!/usr/bin/env bash
# Builds everything and runs the whole test suite: first a Release build
# with the benchmarks and the fuzz targets (their corpus replays included), a short soak run of the show, the
# Debian package built and checked by lintian (scripts/build-deb.sh), then
# (unless IMAGESAVER_SKIP_SANITIZE=1) the same suite under AddressSanitizer
# and UndefinedBehaviorSanitizer, and the tests of the threaded parts (the
# transition driver, the music) under ThreadSanitizer. Tests run on a session
# bus of their own, never the machine's.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${IMAGESAVER_SKIP_SETUP:-0}" != 1 ]; then scripts/setup-debian.sh; fi
jobs="$(nproc)"

run_suite() {  # build-dir, extra cmake args...
  local dir="$1"; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j"$jobs"
  # One session bus of the suite's own for every test (tests/support/with-session-bus.sh).
  dbus-run-session -- sh -c 'IMAGESAVER_TEST_BUS="$DBUS_SESSION_BUS_ADDRESS" exec "$@"' suite \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300
}

run_suite build -DCMAKE_BUILD_TYPE=Release -DIMAGESAVER_BENCH=ON -DIMAGESAVER_FUZZ_TARGETS=ON
IMAGESAVER_BUILD=build scripts/soak.sh -n 40 -s 5 -o build/soak-short
scripts/build-deb.sh -o build/deb

if [ "${IMAGESAVER_SKIP_SANITIZE:-0}" != 1 ]; then
  (
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    run_suite build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIMAGESAVER_SANITIZE=ON -DIMAGESAVER_FUZZ_TARGETS=ON
  )

  # ThreadSanitizer: the threaded parts' test programs, run directly.
  threaded=(transition_prismscreen_widget_test runner_test decode_slot_test music_mpeg_player_test music_decoder_module_test
            music_playlist_test music_media_player_test settings_picture_walk_test settings_media_lists_test platform_owned_worker_test platform_owner_hand_off_test platform_memory_file_test startup_show_overrides_test startup_saver_opening_test
            picture_picture_row_assembly_test picture_photo_date_index_test picture_picture_heif_test dialog_caption_example_test)
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIMAGESAVER_TSAN=ON
  cmake --build build-tsan -j"$jobs" --target "${threaded[@]}"
  export TSAN_OPTIONS="halt_on_error=1:die_after_fork=0:second_deadlock_stack=1:suppressions=$PWD/tests/tsan-suppressions.txt"
  # Tests that start no thread of their own but draw a moving frame: Qt's
  # raster engine splits a smooth drawImage across Qt's thread pool and waits
  # for it inside Qt, built without ThreadSanitizer, so the checker reports
  # the pool's hand-over of every piece as a race.
  declare -A skipped=([runner_test]="PicturePreparation.ACompositionTakenAgainMovesUnderItsStillCaption")
  for test in "${threaded[@]}"; do
    echo "ThreadSanitizer: $test"
    QT_QPA_PLATFORM=offscreen tests/support/with-session-bus.sh build-tsan/bin/"$test" --gtest_brief=1 \
      ${skipped[$test]:+--gtest_filter=-${skipped[$test]}}
  done
fi
