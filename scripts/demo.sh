#!/usr/bin/env bash
# Builds Image Saver (Release), writes a demo saver whose pictures and music
# are generated on the spot, and runs the show on it.
#
#   scripts/demo.sh            on your display when there is one (a key or a
#                              click ends the show), else under Xvfb
#   scripts/demo.sh --xvfb     always under Xvfb: runs the show for a few
#                              seconds and writes screenshots
#
# Installs the Debian packages it needs first (IMAGESAVER_SKIP_SETUP=1 skips).
# Environment: IMAGESAVER_BUILD (build folder, default build-demo),
# IMAGESAVER_DEMO_OUTPUT (output folder, default demo-output),
# IMAGESAVER_DEMO_SECONDS (length of the Xvfb run, default 12), IMAGESAVER_JOBS
# (parallel build jobs, default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"
build="$(realpath -m "${IMAGESAVER_BUILD:-build-demo}")"
out="$(realpath -m "${IMAGESAVER_DEMO_OUTPUT:-demo-output}")"
seconds="${IMAGESAVER_DEMO_SECONDS:-12}"
saver="$out/saver/ImageSaverDemo"

# Runs inside Xvfb: show, screenshots, a key press, the closing message, OK.
if [ "${1:-}" = "--inside-xvfb" ]; then
  shots="$out/screenshots"
  rm -rf "$shots"; mkdir -p "$shots"
  "$saver" /s &
  pid=$!
  shot=0
  start=$(date +%s)
  while [ $(( $(date +%s) - start )) -lt "$seconds" ] && kill -0 "$pid" 2>/dev/null; do
    sleep 0.7
    shot=$((shot + 1))
    import -silent -window root "$(printf '%s/show-%02d.png' "$shots" "$shot")" || true
  done
  # A key ends the show; the closing message waits for OK.
  xdotool key space || true
  sleep 1.5
  import -silent -window root "$shots/closing-message.png" || true
  xdotool key Return || true
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "demo: the show did not end; stopping it" >&2
    kill "$pid" || true
  fi
  wait "$pid" 2>/dev/null || true
  echo "demo: screenshots in $shots"
  exit 0
fi

if [ "${IMAGESAVER_SKIP_SETUP:-0}" != 1 ]; then scripts/setup-debian.sh; fi

echo "demo: building in $build"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DIMAGESAVER_TESTS=OFF >/dev/null
cmake --build "$build" -j"${IMAGESAVER_JOBS:-$(nproc)}"

echo "demo: writing the demo saver to $out/saver"
rm -rf "$out/saver"
"$build/bin/imagesaver-demo-saver" "$out/saver" --program "$build/bin/imagesaver" >/dev/null

if [ "${1:-}" != "--xvfb" ] && [ -n "${DISPLAY:-}" ] && xprop -root >/dev/null 2>&1; then
  echo "demo: showing on $DISPLAY; press a key or click to end it"
  exec "$saver" /s
fi

echo "demo: no display (or --xvfb): running the show under Xvfb for $seconds seconds"
export IMAGESAVER_DEMO_OUTPUT="$out" IMAGESAVER_DEMO_SECONDS="$seconds"
xvfb-run -a -s "-screen 0 1280x800x24" "$0" --inside-xvfb
