#!/usr/bin/env bash
# Measures the show's peers on the pictures scripts/show-timing.sh shows, on
# Xvfb, for a side-by-side comparison: feh (a plain slide show that cuts from
# one picture to the next) and XScreenSaver's glslideshow (cross-fades in
# software OpenGL). Figures: CPU-seconds per minute of the program (with the
# helpers it starts, counted when they end) and of the X server, and the program's peak resident
# memory (VmHWM).
#
#   scripts/peer-timing.sh [-r WIDTHxHEIGHT] [-t SECONDS] [-D SECONDS] [-F SECONDS] [-Z] [-o OUTPUT] feh|glslideshow
#
#   -r  screen size of the Xvfb server (default 1920x1080)
#   -t  how long the peer runs (default 30)
#   -D  seconds per picture, to match the show's pace: its ImageInterval plus
#       its transition's nominal length (default 2; glslideshow takes whole
#       seconds only)
#   -F  glslideshow's cross-fade in whole seconds (default 1); glslideshow
#       runs with --pan equal to -D, so every picture is a new one, --zoom
#       100, so it only fades, and --cutoff 0, so that it keeps fading however
#       slow its frames are
#   -Z  glslideshow pans and zooms as the show's slow motion does (show-timing
#       -Z): --zoom 83, a framing of at least 83 % of the picture (at most 1.2
#       times), moving over the whole of each picture's time
#   -o  output folder (default show-timing-output, whose cache holds the
#       pictures): peer-summary.txt
#
# Needs feh and xscreensaver-gl (glslideshow); neither is needed by the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

resolution=1920x1080
seconds=30
per_picture=2
fade=1
zoom=100
out=$repo/show-timing-output
usage() {
  echo "usage: $0 [-r WIDTHxHEIGHT] [-t SECONDS] [-D SECONDS] [-F SECONDS] [-Z] [-o OUTPUT] feh|glslideshow" >&2
  exit 2
}
while getopts "r:t:D:F:Zo:" option; do
  case $option in
    r) resolution=$OPTARG ;;
    t) seconds=$OPTARG ;;
    D) per_picture=$OPTARG ;;
    F) fade=$OPTARG ;;
    Z) zoom=83 ;;
    o) out=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# = 1 ] || usage
peer=$1
[[ $peer == feh || $peer == glslideshow ]] || usage
[[ $resolution =~ ^[0-9]+x[0-9]+$ && $seconds =~ ^[0-9]+$ ]] || usage
[[ $peer == feh || ($per_picture =~ ^[0-9]+$ && $fade =~ ^[0-9]+$) ]] || usage
out=$(realpath -m "$out")

# --- Inside Xvfb: run the peer, sample it and the X server ---------------------
if [ "${PEER_TIMING_INSIDE_XVFB:-0}" = 1 ]; then
  xserver=""
  for d in /proc/[0-9]*; do
    if [ "$(tr '\0' ' ' 2>/dev/null <"$d/cmdline" | cut -d' ' -f1-2)" = "Xvfb $DISPLAY" ]; then xserver=${d#/proc/}; fi
  done
  # utime + stime + the waited-for children's (fields 14 to 17).
  ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{print $12 + $13 + $14 + $15}'; }
  xserver_start=$(ticks "$xserver")
  pictures=$out/peer-pictures
  case $peer in
    feh)
      feh --fullscreen --auto-zoom --hide-pointer --borderless --slideshow-delay "$per_picture" "$pictures"/*.jpg \
        2>"$out/peer.log" &
      ;;
    glslideshow)
      # Its pictures come from xscreensaver-getimage, a child it starts by
      # name (and that starts xscreensaver-getimage-file): XScreenSaver runs
      # its hacks with their folder on PATH, so the run does too. Without it
      # glslideshow decodes nothing and shows its "no image" frame. The
      # children are waited for, so their CPU time counts in the peer's
      # (only a load still under way when the sample is taken is missed).
      PATH=/usr/libexec/xscreensaver:$PATH HOME=$out/peer-home /usr/libexec/xscreensaver/glslideshow --root --duration "$per_picture" --pan "$per_picture" \
        --fade "$fade" --zoom "$zoom" --letterbox --cutoff 0 2>"$out/peer.log" &
      ;;
  esac
  pid=$!
  start=$(date +%s.%N)
  sleep "$seconds"
  ended=$(date +%s.%N)
  if [ ! -e "/proc/$pid/status" ]; then
    echo "the peer ended by itself" >"$out/peer-failure.txt"
    exit 0
  fi
  {
    awk '/^VmHWM:/ {print "vmhwm_kb", $2}' "/proc/$pid/status"
    echo "ticks $(ticks "$pid")"
    echo "xserver_ticks $(($(ticks "$xserver") - xserver_start))"
    echo "clock_ticks $(getconf CLK_TCK)"
    echo "run_seconds $(echo "$ended - $start" | bc)"
  } >"$out/peer-process.txt"
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit 0
fi

# --- Set-up: the show's pictures -------------------------------------------------
command -v feh >/dev/null && [ -x /usr/libexec/xscreensaver/glslideshow ] ||
  { echo "needs feh and xscreensaver-gl" >&2; exit 1; }
source "$repo/scripts/timing-pictures.sh"
mkdir -p "$out/cache" "$out/peer-pictures" "$out/peer-home"
rm -f "$out/peer-process.txt" "$out/peer-failure.txt" "$out/peer-pictures"/*.jpg
for n in 1 2 3 4 5 6; do
  camera_picture "$out/cache/camera-$n.jpg" "$n"
  ln -s "$out/cache/camera-$n.jpg" "$out/peer-pictures/camera-$n.jpg"
done
# glslideshow loads its pictures through xscreensaver-getimage, which reads
# the folder from the user's XScreenSaver settings.
cat >"$out/peer-home/.xscreensaver" <<SETTINGS
imageDirectory: $out/peer-pictures
grabDesktopImages: False
chooseRandomImages: True
SETTINGS

PEER_TIMING_INSIDE_XVFB=1 xvfb-run -a -s "-screen 0 ${resolution}x24" \
  "$0" -r "$resolution" -t "$seconds" -D "$per_picture" -F "$fade" $([ "$zoom" = 83 ] && echo -Z) -o "$out" "$peer"

failure=$(cat "$out/peer-failure.txt" 2>/dev/null || true)
{
  echo "peer-timing: $peer at $resolution, six 6000x4000 JPEGs, $per_picture s per picture$(
    [ "$peer" = glslideshow ] && echo ", $fade s fade, zoom $zoom %")"
  awk '{ p[$1] = $2 } END {
      cpu = p["ticks"] / p["clock_ticks"]; x = p["xserver_ticks"] / p["clock_ticks"]
      printf "cpu/minute   %.2f s of %s + %.2f s of the X server = %.2f CPU-s per minute\n",
        60 * cpu / p["run_seconds"], peer, 60 * x / p["run_seconds"], 60 * (cpu + x) / p["run_seconds"]
      printf "memory       peak resident (VmHWM) %.0f MB\n", p["vmhwm_kb"] / 1024
    }' peer="$peer" "$out/peer-process.txt"
  if [ -n "$failure" ]; then echo "FAILED: $failure"; fi
} | tee "$out/peer-summary.txt"
[ -z "$failure" ]
