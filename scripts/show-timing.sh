#!/usr/bin/env bash
# Measures the real full-screen show (/s) under Xvfb: how long transitions
# take against their nominal length (frames x Delay), how long each picture
# stays after its transition against ImageInterval, the intervals between
# frames, how long loading takes, how fast the show closes on an exit key or
# SIGTERM, the time from the start to the first transition, and the
# process's CPU time and peak resident memory (VmHWM), and the X server's CPU
# time over the same run.
#
#   scripts/show-timing.sh [-r WIDTHxHEIGHT] [-M MONITORS] [-t SECONDS] [-i INTERVAL] [-e SPEED]
#                          [-T STYLES] [-p SAVER] [-L N] [-l LAYOUT] [-Z] [-s] [-O ORDER] [-K] [-m]
#                          [-d] [-k KEYS] [-S SEED] [-x key|term] [-b BUILD] [-o OUTPUT]
#
#   -r  size of each monitor of the Xvfb server (default 1920x1080)
#   -M  monitors side by side, 1 or 2 (default 1): one wide screen split by
#       xrandr --setmonitor
#   -t  how long the show runs before it is ended (default 30)
#   -i  ImageInterval in seconds, -e EffectSpeed 1..5 (defaults 1 and 3);
#       both only for the generated saver
#   -T  only these transition styles, comma-separated (generated saver;
#       default: the default set)
#   -p  run this saver (a program link beside its NAME.002) instead of the
#       generated one: six camera-like 6000 x 4000 JPEGs (24 MP, about 8 MB)
#   -L  the generated saver shows a photo library instead: one folder listed
#       with its sub-folders, holding N small JPEGs in folders of 100 (links
#       to ten 640 x 480 pictures: the point is the walk). The library is
#       kept in OUTPUT/cache for later runs (a warm cache)
#   -l  the generated saver's layout: fit (default), fill, blur or pairs
#       ([Set] Layout); for pairs four of the six camera pictures are
#       portraits as phones store them (landscape pixels, Exif orientation 6)
#   -Z  the generated saver moves its pictures in slow motion (SlowMotion=1);
#       the intervals between the moving frames are counted as "motion"
#   -s  the generated saver shuffles (RandomImage=1)
#   -O  the generated saver shuffles in this order (ShuffleOrder: on-this-day
#       or recent-first), building the date index while it runs; the index
#       is kept in OUTPUT/index-cache ($XDG_CACHE_HOME of the run), emptied
#       first unless -K (then the run is a second start)
#   -m  background music: a generated MP3 played into a private PulseAudio
#       null sink (generated saver only)
#   -d  the second picture is a 10000 x 10000 progressive JPEG of 98 scans;
#       the exit is sent 0.5 s after its loading begins instead of at the end
#   -k  keys sent through XTEST while the show runs, as SECOND:KEY entries
#       separated by spaces ("3:i 8:Right 9:Right 10:Left", xdotool's key
#       names); the generated saver then lets keys steer it (KeysSteerShow=1),
#       so that the information panel, pausing and stepping are measured
#   -S  the show's random choices (transition styles, shuffling) start from
#       SEED instead of the clock (IMAGESAVER_RANDOM_SEED), so that runs of
#       two builds show the same transitions and compare pairwise
#   -x  how the show is ended: key (Escape through XTEST) or term (SIGTERM,
#       the default)
#   -b  build folder (default $IMAGESAVER_BUILD or build); its imagesaver and
#       mpegdll targets are built first unless IMAGESAVER_NO_BUILD=1
#   -o  output folder (default show-timing-output): trace.txt (the show's
#       IMAGESAVER_TIMING record), show.log (its debug log), summary.txt.
#       Generated pictures and music are kept in OUTPUT/cache for later runs.
#
# The show writes its timing record when IMAGESAVER_TIMING names a file (see
# src/platform/timing_trace.h). Figures are printed and kept in summary.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

resolution=1920x1080
monitors=1
styles=""
seconds=30
interval=1
speed=3
saver=""
music=0
decode=0
library=0
layout=0
motion=0
shuffle=0
order=""
keep_index=0
keys=""
seed=""
exit_kind=term
build=${IMAGESAVER_BUILD:-build}
out=$repo/show-timing-output
usage() {
  echo "usage: $0 [-r WIDTHxHEIGHT] [-M MONITORS] [-t SECONDS] [-i INTERVAL] [-e SPEED] [-T STYLES] [-p SAVER] [-L N] [-l LAYOUT] [-Z] [-s] [-O ORDER] [-K] [-m] [-d] [-k KEYS] [-S SEED] [-x key|term] [-b BUILD] [-o OUTPUT]" >&2
  exit 2
}
while getopts "r:M:t:i:e:T:p:L:l:ZsO:Kmdk:S:x:b:o:" option; do
  case $option in
    r) resolution=$OPTARG ;;
    M) monitors=$OPTARG ;;
    T) styles=$OPTARG ;;
    t) seconds=$OPTARG ;;
    i) interval=$OPTARG ;;
    e) speed=$OPTARG ;;
    p) saver=$(realpath -s "$OPTARG") ;;  # the link itself: it names the saver
    L) library=$OPTARG ;;
    l) case $OPTARG in fit) layout=0 ;; fill) layout=1 ;; blur) layout=2 ;; pairs) layout=3 ;; *) usage ;; esac ;;
    Z) motion=1 ;;
    s) shuffle=1 ;;
    O) order=$OPTARG; shuffle=1 ;;
    K) keep_index=1 ;;
    m) music=1 ;;
    d) decode=1 ;;
    k) keys=$OPTARG ;;
    S) seed=$OPTARG ;;
    x) exit_kind=$OPTARG ;;
    b) build=$OPTARG ;;
    o) out=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[[ $resolution =~ ^[0-9]+x[0-9]+$ ]] || usage
[[ $monitors == 1 || $monitors == 2 ]] || usage
[[ -z $styles || $styles =~ ^[0-9]+(,[0-9]+)*$ ]] || usage
monitor_width=${resolution%x*}
monitor_height=${resolution#*x}
[[ $seconds =~ ^[0-9]+$ && $interval =~ ^[0-9]+$ && $speed =~ ^[0-9]+$ && $library =~ ^[0-9]+$ ]] || usage
[[ $exit_kind == key || $exit_kind == term ]] || usage
[[ -z $seed || $seed =~ ^[0-9]+$ ]] || usage
[[ -z $order || $order == on-this-day || $order == recent-first ]] || usage
[[ -z $keys || $keys =~ ^[0-9]+:[A-Za-z0-9_]+(\ +[0-9]+:[A-Za-z0-9_]+)*$ ]] || usage
build=$(realpath -m "$build")
out=$(realpath -m "$out")

# --- Inside Xvfb: run the show, end it, sample the process -------------------
if [ "${SHOW_TIMING_INSIDE_XVFB:-0}" = 1 ]; then
  trace=$out/trace.txt
  program=$1
  : >"$trace"
  if [ "$monitors" = 2 ]; then
    # Millimetres at about 96 dpi.
    mm_w=$((monitor_width * 254 / 960)) mm_h=$((monitor_height * 254 / 960))
    xrandr --setmonitor left "$monitor_width/${mm_w}x$monitor_height/$mm_h+0+0" screen
    xrandr --setmonitor right "$monitor_width/${mm_w}x$monitor_height/$mm_h+$monitor_width+0" none
  fi
  # The X server of this display: its CPU time counts with the show's.
  xserver=""
  for d in /proc/[0-9]*; do
    if [ "$(tr '\0' ' ' 2>/dev/null <"$d/cmdline" | cut -d' ' -f1-2)" = "Xvfb $DISPLAY" ]; then xserver=${d#/proc/}; fi
  done
  xticks() { if [ -n "$xserver" ]; then sed 's/.*) //' "/proc/$xserver/stat" | awk '{print $12 + $13}'; else echo 0; fi; }
  xserver_start=$(xticks)
  echo "launched $(date +%s.%N)" >"$out/process.txt"
  if [ -n "$seed" ]; then export IMAGESAVER_RANDOM_SEED=$seed; fi
  XDG_CACHE_HOME=$out/index-cache IMAGESAVER_TIMING=$trace IMAGESAVER_DEBUG=1 "$program" /s 2>"$out/show.log" &
  pid=$!
  start=$(date +%s)
  if [ "$decode" = 1 ]; then
    # Waits for the large picture's loading to begin (at most the run's time).
    while ! grep -q "load-begin .*huge-progressive" "$trace" && [ $(($(date +%s) - start)) -lt "$seconds" ]; do
      sleep 0.05
    done
    sleep 0.5
  else
    if [ -n "$keys" ]; then
      (
        for entry in $keys; do
          while [ $(($(date +%s) - start)) -lt "${entry%%:*}" ]; do sleep 0.05; done
          xdotool key "${entry#*:}"
        done
      ) &
    fi
    sleep "$seconds"
  fi
  status=/proc/$pid/status
  if [ ! -e "$status" ]; then
    echo "the show ended by itself" >"$out/failure.txt"
    exit 0
  fi
  # Sampled just before the exit: the peak so far and the CPU time used.
  awk '/^VmHWM:/ {print "vmhwm_kb", $2} /^VmRSS:/ {print "vmrss_kb", $2}' "$status" >>"$out/process.txt"
  read -r -a stat <<<"$(sed 's/.*) //' "/proc/$pid/stat")"
  # After the command name: field 14 (utime) is the 12th, 15 (stime) the 13th.
  echo "utime_ticks ${stat[11]}" >>"$out/process.txt"
  echo "stime_ticks ${stat[12]}" >>"$out/process.txt"
  echo "xserver_ticks $(($(xticks) - xserver_start))" >>"$out/process.txt"
  echo "clock_ticks $(getconf CLK_TCK)" >>"$out/process.txt"
  echo "run_seconds $(($(date +%s) - start))" >>"$out/process.txt"
  sent=$(date +%s.%N)
  if [ "$exit_kind" = key ]; then xdotool key Escape; else kill -TERM "$pid"; fi
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  if kill -0 "$pid" 2>/dev/null; then
    wait_more=$(($(date +%s) + 30))
    while kill -0 "$pid" 2>/dev/null && [ "$(date +%s)" -lt "$wait_more" ]; do sleep 0.05; done
  fi
  ended=$(date +%s.%N)
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null || true
    echo "the show did not end within 30 s of the exit" >"$out/failure.txt"
  fi
  wait "$pid" 2>/dev/null || true
  echo "exit_sent $sent" >>"$out/process.txt"
  echo "process_ended $ended" >>"$out/process.txt"
  exit 0
fi

# --- Set-up --------------------------------------------------------------------
if [ "${IMAGESAVER_NO_BUILD:-0}" != 1 ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  nice cmake --build "$build" --target imagesaver mpegdll >/dev/null
fi
mkdir -p "$out"
rm -f "$out/trace.txt" "$out/show.log" "$out/process.txt" "$out/failure.txt" "$out/summary.txt"
cache=$out/cache
mkdir -p "$cache"
mkdir -p "$out/run"
chmod 700 "$out/run"
export XDG_RUNTIME_DIR=$out/run
if [ "$keep_index" != 1 ]; then rm -rf "$out/index-cache"; fi

source "$repo/scripts/timing-pictures.sh"
# 98 scans (cjpeg's limit is 100): every band of the luminance two
# coefficients wide, the colour bands eight wide, each in two bit planes.
huge_progressive_picture() {
  [ -s "$1" ] && return
  local scans=$cache/scans.txt k c
  {
    echo "0,1,2: 0 0 0 1;"
    for k in $(seq 1 2 63); do echo "0: $k $((k + 1 > 63 ? 63 : k + 1)) 0 1;"; done
    for c in 1 2; do for k in 1 9 17 25 33 41 49 57; do echo "$c: $k $((k + 7 > 63 ? 63 : k + 7)) 0 1;"; done; done
    echo "0,1,2: 0 0 1 0;"
    for k in $(seq 1 2 63); do echo "0: $k $((k + 1 > 63 ? 63 : k + 1)) 1 0;"; done
    for c in 1 2; do for k in 1 9 17 25 33 41 49 57; do echo "$c: $k $((k + 7 > 63 ? 63 : k + 7)) 1 0;"; done; done
  } >"$scans"
  convert -seed 7 -size 1000x1000 plasma:fractal -attenuate 0.5 +noise Gaussian -scale 10000x10000! ppm:- |
    cjpeg -quality 90 -scans "$scans" -outfile "$1.part"
  mv "$1.part" "$1"
}

# N pictures in folders of 100, all links to ten small JPEGs: built once per
# N, then kept (and warm in the page cache on the next run).
photo_library() {
  local root=$1 count=$2 n folder
  [ -f "$root/complete" ] && return
  rm -rf "$root"
  mkdir -p "$root/.originals" "$root/photos"
  for n in 0 1 2 3 4 5 6 7 8 9; do
    convert -size 640x480 "gradient:hsb($((n * 36)),80%,90%)-hsb($((n * 36 + 90)),60%,30%)" -quality 85 \
      "$root/.originals/$n.jpg"
    # Each with a date taken, ten years apart by one, for the date index.
    if command -v exiv2 >/dev/null; then
      exiv2 -q -M"set Exif.Photo.DateTimeOriginal Ascii 201$n:$(date +%m:%d) 12:00:00" "$root/.originals/$n.jpg"
    fi
  done
  mkdir -p "$root/first"
  for n in $(seq 0 99); do ln "$root/.originals/$((n % 10)).jpg" "$root/first/photo-$(printf %03d "$n").jpg"; done
  for folder in $(seq 0 $(((count + 99) / 100 - 1))); do
    local target=$root/photos/$(printf %05d "$folder")
    if [ $(((folder + 1) * 100)) -le "$count" ]; then
      cp -al "$root/first" "$target"
    else
      mkdir -p "$target"
      for n in $(seq 0 $((count - folder * 100 - 1))); do
        ln "$root/first/photo-$(printf %03d "$n").jpg" "$target/"
      done
    fi
  done
  rm -rf "$root/first"
  touch "$root/complete"
}

description=""
if [ -n "$saver" ]; then
  program=$saver
  description="saver $saver"
else
  saver_dir=$out/saver
  rm -rf "$saver_dir"
  mkdir -p "$saver_dir"
  program=$saver_dir/ShowTiming
  ln -s "$build/bin/imagesaver" "$program"
  pictures=()
  if [ "$library" -gt 0 ]; then
    photo_library "$cache/library-$library" "$library"
    pictures=("$cache/library-$library/photos/")
  else
    for n in 1 2 3 4 5 6; do
      camera_picture "$cache/camera-$n.jpg" "$n"
      if [ "$layout" = 3 ] && [ "$n" -le 4 ]; then
        portrait_picture "$cache/camera-$n.jpg" "$cache/camera-portrait-$n.jpg"
        pictures+=("$cache/camera-portrait-$n.jpg")
      else
        pictures+=("$cache/camera-$n.jpg")
      fi
    done
  fi
  if [ "$decode" = 1 ]; then
    huge_progressive_picture "$cache/huge-progressive.jpg"
    pictures=("${pictures[0]}" "$cache/huge-progressive.jpg" "${pictures[@]:1}")
  fi
  tracks=""
  if [ "$music" = 1 ]; then
    if [ ! -s "$cache/music.mp3" ]; then
      sox -n -r 44100 -c 2 "$cache/music.wav" synth 120 sine 220-880 vol 0.3
      lame --quiet -b 128 "$cache/music.wav" "$cache/music.mp3"
      rm -f "$cache/music.wav"
    fi
    tracks="$cache/music.mp3=1"
  fi
  cat >"$saver_dir/ShowTiming.002" <<EOF
[Set]
ScrName=Show timing
ImageInterval=$interval
EffectSpeed=$speed
RandomImage=$shuffle
Layout=$layout
SlowMotion=$motion
$(if [ -n "$order" ]; then echo "ShuffleOrder=$order"; fi)
StetchImage=0
BackgroundColor=0
PlayMusic=$music
LoopMusic=1
MousePress=1
KeyboardPress=1
$(if [ -n "$keys" ]; then echo "KeysSteerShow=1"; fi)
MouseMove=0
nagText=

[Caption]
Position=0

[Transitions]
$(if [ -n "$styles" ]; then for n in $(seq 1 127); do [[ ",$styles," == *",$n,"* ]] || echo "$((n * 3))=0"; done; fi)

[Pictures]
$(for f in "${pictures[@]}"; do echo "$f=1"; done)

[Folder Options]
$(if [ "$library" -gt 0 ]; then echo "${pictures[0]}=subfolders"; fi)

[Music]
$tracks
EOF
  if [ "$library" -gt 0 ]; then
    description="a library of $library pictures in $(((library + 99) / 100)) folders (640x480 JPEG)"
  else
    description="${#pictures[@]} generated pictures (6000x4000 JPEG"
    if [ "$decode" = 1 ]; then description+=", a 10000x10000 progressive JPEG second"; fi
    description+=")"
  fi
  description+=", interval $interval s, effect speed $speed"
  if [ -n "$styles" ]; then description+=", styles $styles"; fi
  if [ "$shuffle" = 1 ]; then description+=", shuffled"; fi
  if [ -n "$order" ]; then description+=" ($order, date index $([ "$keep_index" = 1 ] && echo kept || echo built anew))"; fi
  if [ "$music" = 1 ]; then description+=", MP3 music"; fi
fi
if [ -n "$keys" ]; then description+=", keys $keys"; fi

# A private sound server with a null sink, so that music really plays.
server_pid=""
cleanup() { if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ "$music" = 1 ]; then
  source "$repo/scripts/private-sound-server.sh"
  start_private_sound_server "$out/pulse"
  sleep 1
fi

args=(-r "$resolution" -M "$monitors" -t "$seconds" -x "$exit_kind" -o "$out")
if [ "$decode" = 1 ]; then args+=(-d); fi
if [ -n "$keys" ]; then args+=(-k "$keys"); fi
if [ -n "$seed" ]; then args+=(-S "$seed"); fi
SHOW_TIMING_INSIDE_XVFB=1 xvfb-run -a -s "-screen 0 $((monitor_width * monitors))x${monitor_height}x24 -noreset" \
  "$0" "${args[@]}" "$program"

# --- Figures ---------------------------------------------------------------------
failure=$(cat "$out/failure.txt" 2>/dev/null || true)
{
  when="after $seconds s"
  if [ "$decode" = 1 ]; then when="during the large decode"; fi
  echo "show-timing: $monitors x $resolution, $description; exit by $exit_kind $when"
  awk -v process="$out/process.txt" '
    function ms(a, b) { return (b - a) * 1000 }
    function add(name, v) { count[name]++; value[name, count[name]] = v }
    function stats(name, label, nominal,   n, i, j, k, v, p95, p99) {
      n = count[name]
      if (n == 0) { printf "%-12s none\n", label; return }
      for (i = 1; i <= n; i++) v[i] = value[name, i]
      for (i = 2; i <= n; i++) { k = v[i]; for (j = i - 1; j > 0 && v[j] > k; j--) v[j + 1] = v[j]; v[j + 1] = k }
      p95 = int(n * 0.95); if (p95 < n * 0.95) p95++
      p99 = int(n * 0.99); if (p99 < n * 0.99) p99++
      printf "%-12s n=%-5d %s median %.0f ms  p95 %.0f ms  p99 %.0f ms  max %.0f ms  min %.0f ms", label, n, nominal, v[int((n + 1) / 2)], v[p95], v[p99], v[n], v[1]
      if (nominal_ms[name] > 0) printf "  (median %.2fx)", v[int((n + 1) / 2)] / nominal_ms[name]
      printf "\n"
    }
    $2 == "show-begin" { for (i = 3; i <= NF; i++) { split($i, kv, "="); if (kv[1] == "interval_ms") interval = kv[2] } }
    $2 == "load-begin" { load_begin = $1 }
    $2 == "load-end" && load_begin { add("load", ms(load_begin, $1)); load_begin = 0 }
    function seat(   i, kv) { for (i = 3; i <= NF; i++) { split($i, kv, "="); if (kv[1] == "seat") return kv[2] } return 0 }
    $2 == "transition-begin" && !first_transition { first_transition = $1 }
    $2 == "transition-begin" {
      for (i = 3; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] }
      frames = int((100 + f["step"] - 1) / f["step"]); delay = f["delay"]
      s = seat(); begin[s] = $1; last_frame[s] = $1
      if (end[s]) add("gap", ms(end[s], $1))
      end[s] = 0
    }
    $2 == "frame" { s = seat(); if (begin[s]) { add("frame", ms(last_frame[s], $1)); last_frame[s] = $1 } }
    # The moving frames of a hold: the interval from the one before in the same
    # hold (the first counts from the end of the transition).
    $2 == "motion-frame" { if (last_motion) add("motion", ms(last_motion, $1)); last_motion = $1 }
    $2 == "transition-begin" || $2 == "step" { last_motion = 0 }
    $2 == "transition-end" { last_motion = $1 }
    $2 == "transition-end" { s = seat(); if (begin[s]) { add("transition", ms(begin[s], $1)); end[s] = $1; begin[s] = 0 } }
    $2 == "exit-input" || $2 == "exit-signal" { if (!handled) handled = $1 }
    $2 == "show-stopped" { if (!stopped) stopped = $1 }
    END {
      while ((getline line < process) > 0) { split(line, kv, " "); p[kv[1]] = kv[2] }
      nominal_ms["transition"] = frames * delay; nominal_ms["gap"] = interval; nominal_ms["frame"] = delay
      stats("transition", "transitions", sprintf("nominal %d ms (%d x %d ms) ", frames * delay, frames, delay))
      stats("gap", "gaps", sprintf("interval %d ms ", interval))
      stats("frame", "frames", sprintf("delay %d ms ", delay))
      stats("load", "loads", "")
      stats("motion", "motion", "")
      if (p["launched"]) {
        printf "first        transition begins %s after the start\n",
          first_transition ? sprintf("%.0f ms", ms(p["launched"], first_transition)) : "never"
      }
      if (p["exit_sent"]) {
        printf "exit         handled %s, window closed %s, process ended %.0f ms after the exit was sent\n",
          handled ? sprintf("%.0f ms", ms(p["exit_sent"], handled)) : "never",
          stopped ? sprintf("%.0f ms", ms(p["exit_sent"], stopped)) : "never", ms(p["exit_sent"], p["process_ended"])
      }
      if (p["clock_ticks"]) {
        cpu_user = p["utime_ticks"] / p["clock_ticks"]; cpu_system = p["stime_ticks"] / p["clock_ticks"]
        printf "cpu          user %.1f s, system %.1f s over %d s (%.0f %% of one core)\n", cpu_user, cpu_system,
          p["run_seconds"], p["run_seconds"] ? 100 * (cpu_user + cpu_system) / p["run_seconds"] : 0
        printf "memory       peak resident (VmHWM) %.0f MB, resident before the exit %.0f MB\n", p["vmhwm_kb"] / 1024, p["vmrss_kb"] / 1024
        cpu_x = p["xserver_ticks"] / p["clock_ticks"]
        printf "x server     %.1f s over the same run\n", cpu_x
        if (p["run_seconds"])
          printf "cpu/minute   %.2f s of the show + %.2f s of the X server = %.2f CPU-s per minute\n",
            60 * (cpu_user + cpu_system) / p["run_seconds"], 60 * cpu_x / p["run_seconds"],
            60 * (cpu_user + cpu_system + cpu_x) / p["run_seconds"]
      }
    }' "$out/trace.txt"
  if [ -n "$failure" ]; then echo "FAILED: $failure"; fi
} | tee "$out/summary.txt"
[ -z "$failure" ]
