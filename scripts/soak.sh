#!/usr/bin/env bash
# A long run of the full-screen show under Xvfb: 1-second interval, the
# fastest effect speed, shuffled pictures of mixed sizes and formats (broken
# ones among them), music on (MP3 and WAV, into a private PulseAudio null sink
# when PulseAudio is installed). Samples the process every interval: resident
# memory, threads, open file descriptors, transitions started and completed.
#
#   scripts/soak.sh [-n TRANSITIONS] [-s SAMPLE_SECONDS] [-o OUTPUT] [-v]
#
# Defaults: 2000 transitions, a sample a minute, output in soak-output/
# (samples.csv, show.log, first.png and last.png). Builds the program in
# $IMAGESAVER_BUILD (default build) first. Fails when the show dies, a
# transition does not complete, or memory, threads or descriptors grow.
# -v only judges the samples already in OUTPUT.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

transitions=2000
sample=60
out=$repo/soak-output
judge_only=0
while getopts "n:s:o:v" option; do
  case $option in
    n) transitions=$OPTARG ;;
    s) sample=$OPTARG ;;
    o) out=$(realpath -m "$OPTARG") ;;
    v) judge_only=1 ;;
    *) echo "usage: $0 [-n TRANSITIONS] [-s SAMPLE_SECONDS] [-o OUTPUT] [-v]" >&2; exit 2 ;;
  esac
done
build=$(realpath -m "${IMAGESAVER_BUILD:-build}")

# Judges the samples in $out: every started transition completed, and
# memory, threads and descriptors stay flat. Memory moves with the picture on
# screen (a 4000 x 3000 picture alone is 36 MB), threads and descriptors with
# the music players in use (two streams overlap at a change of track), so
# windows are compared, not single samples: the median memory and the lowest
# thread and descriptor counts (what the show holds at rest) of the second
# quarter of the run against those of the last quarter. Whatever accumulates
# raises both. Memory may differ by a quarter and 32 MB (two screens of
# pictures at 2560 x 1600) before it counts as growth. (The first quarter warms up: fonts, decoders, the sound server
# connection.)
verdict() {
  local failure
  failure=$(cat "$out/failure.txt" 2>/dev/null || true)
  if [ "$(wc -l <"$out/samples.csv")" -lt 3 ]; then
    echo "soak: FAILED: ${failure:-too few samples}" >&2
    tail -5 "$out/show.log" >&2 || true
    return 1
  fi
  local figures
  figures=$(awk -F, '
    NR > 1 { n++; t[n] = $1; rss[n] = $2; thr[n] = $3; fd[n] = $4; started = $5; completed = $6; if ($7 > 0) music++ }
    function median(a, lo, hi,   m, i, j, v, k) {
      m = 0
      for (i = lo; i <= hi; i++) v[++m] = a[i]
      for (i = 2; i <= m; i++) { k = v[i]; for (j = i - 1; j > 0 && v[j] > k; j--) v[j + 1] = v[j]; v[j + 1] = k }
      return v[int((m + 1) / 2)]
    }
    function lowest(a, lo, hi,   i, h) { h = a[lo]; for (i = lo; i <= hi; i++) if (a[i] < h) h = a[i]; return h }
    END {
      total = t[n]; e0 = 0; e1 = 0; l0 = 0
      for (i = 1; i <= n; i++) {
        if (!e0 && t[i] >= total / 4) e0 = i
        if (t[i] < total / 2) e1 = i
        if (!l0 && t[i] >= total * 3 / 4) l0 = i
      }
      if (!e0 || e1 < e0) { e0 = 2; e1 = 2 }
      if (!l0) l0 = n
      print total, started, completed, rss[1], rss[n], median(rss, e0, e1), median(rss, l0, n),
            lowest(thr, e0, e1), lowest(thr, l0, n), lowest(fd, e0, e1), lowest(fd, l0, n), music + 0, n
    }' "$out/samples.csv")
  local seconds started completed rss_first rss_last rss_early rss_late threads_early threads_late fds_early fds_late music count
  read -r seconds started completed rss_first rss_last rss_early rss_late threads_early threads_late fds_early fds_late music count <<<"$figures"
  echo "soak: $completed of $started transitions completed in $seconds s"
  echo "soak: resident memory $rss_first kB first, $rss_last kB last; median $rss_early kB in the second quarter, $rss_late kB in the last"
  echo "soak: at rest $threads_early threads and $fds_early descriptors in the second quarter, $threads_late and $fds_late in the last"
  echo "soak: music played in $music of $count samples"
  echo "soak: samples in $out/samples.csv, screenshots $out/first.png and $out/last.png"
  if [ -z "$failure" ] && [ "$started" -gt "$((completed + 1))" ]; then failure="$((started - completed)) transitions did not complete"; fi
  if [ -z "$failure" ] && [ "$rss_late" -gt "$((rss_early + rss_early / 4 + 32768))" ]; then
    failure="resident memory grew from $rss_early kB to $rss_late kB"
  fi
  if [ -z "$failure" ] && [ "$threads_late" -gt "$((threads_early + 2))" ]; then failure="threads grew from $threads_early to $threads_late"; fi
  if [ -z "$failure" ] && [ "$fds_late" -gt "$((fds_early + 4))" ]; then failure="descriptors grew from $fds_early to $fds_late"; fi
  if [ -n "$failure" ]; then
    echo "soak: FAILED: $failure" >&2
    return 1
  fi
  echo "soak: passed"
}

if [ "$judge_only" = 1 ]; then
  verdict
  exit
fi

# The part that runs inside Xvfb.
if [ "${SOAK_INSIDE_XVFB:-0}" = 1 ]; then
  saver=$out/saver/SoakSaver
  log=$out/show.log
  csv=$out/samples.csv
  IMAGESAVER_DEBUG=1 "$saver" /s 2>"$log" &
  pid=$!
  echo "seconds,rss_kb,threads,fds,started,completed,sound_streams" >"$csv"
  started=0 completed=0
  begin=$(date +%s)
  deadline=$((begin + transitions * 6 + 120))
  next_sample=$begin
  failure=""
  sample_now() {
    local rss threads fds streams=""
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
    threads=$(awk '/^Threads:/ {print $2}' "/proc/$pid/status")
    fds=$(ls "/proc/$pid/fd" | wc -l)
    # Streams the show is playing into the private sound server.
    if [ -n "${PULSE_SERVER:-}" ]; then streams=$(pactl list short sink-inputs 2>/dev/null | wc -l); fi
    echo "$(($(date +%s) - begin)),$rss,$threads,$fds,$started,$completed,$streams" >>"$csv"
  }
  sleep 3
  import -silent -window root "$out/first.png" || true
  while :; do
    if ! kill -0 "$pid" 2>/dev/null; then failure="the show ended by itself"; break; fi
    started=$(grep -c ': style [0-9]' "$log" || true)
    completed=$(grep -c 'transition complete' "$log" || true)
    if [ "$(date +%s)" -ge "$next_sample" ]; then
      sample_now
      next_sample=$((next_sample + sample))
    fi
    if [ "$completed" -ge "$transitions" ]; then break; fi
    if [ "$(date +%s)" -ge "$deadline" ]; then failure="only $completed transitions in time"; break; fi
    sleep 1
  done
  if [ -z "$failure" ]; then
    sample_now
    import -silent -window root "$out/last.png" || true
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    if [ "$status" -ne 0 ]; then failure="the show ended with status $status after SIGTERM"; fi
  else
    kill -KILL "$pid" 2>/dev/null || true
  fi
  echo "$failure" >"$out/failure.txt"
  exit 0
fi

cmake -S "$repo" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target imagesaver mpegdll imagesaver-demo-saver >/dev/null

rm -rf "$out"
mkdir -p "$out"
# A runtime folder of its own: the show's single-instance lock lives there,
# so a saver running elsewhere for this user does not stop the soak.
mkdir -p "$out/run"
chmod 700 "$out/run"
export XDG_RUNTIME_DIR=$out/run
saver_dir=$out/saver
"$build/bin/imagesaver-demo-saver" "$saver_dir" --name SoakSaver --interval 1 --no-closing-message \
  --program "$build/bin/imagesaver" >/dev/null

# Pictures: the demo's, every test picture (good, questionable and broken
# BMP, GIF and JPEG files), a few large and odd sizes, and files that are
# broken or gone.
extra=$saver_dir/extra
mkdir -p "$extra"
if command -v convert >/dev/null; then
  convert -size 4000x3000 plasma:fractal -quality 85 "$extra/large.jpg" 2>/dev/null || true
  convert -size 3000x120 gradient:yellow-navy "$extra/wide-strip.png" 2>/dev/null || true
  convert -size 90x2400 gradient:white-black "$extra/tall-strip.bmp" 2>/dev/null || true
  convert -size 8x8 xc:red "$extra/tiny.gif" 2>/dev/null || true
fi
head -c 20000 "$saver_dir/pictures/evening-hills.jpg" >"$extra/truncated.jpg"
head -c 4096 /dev/urandom >"$extra/noise.gif"
: >"$extra/empty.bmp"
echo "not a picture" >"$extra/text.png"
{
  find "$saver_dir/pictures" "$extra" "$repo/tests/data/pictures" -type f \
    \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.gif' -o -iname '*.bmp' -o -iname '*.png' \)
  echo "$extra/deleted-before-the-show.jpg"
} | sed 's/$/=1/' >"$out/pictures.txt"

# Music, looped: two short tracks first, so both players (the decoder module
# for MP3, Qt's media player for the rest) are running within seconds, then
# the demo's WAV and an MP3 made from it. (A track that fails to start ends
# the music by design, so broken music files belong to the tests, not to a
# run that must keep the music going.)
music=$saver_dir/music
cp "$repo/tests/data/music/tone.mp3" "$music/tone.mp3"
cp "$repo/tests/data/music/tone.wav" "$music/tone.wav"
tracks=("$music/tone.mp3" "$music/tone.wav" "$music/demo-tune.wav")
if command -v lame >/dev/null; then
  lame --quiet -b 96 "$music/demo-tune.wav" "$music/demo-tune.mp3"
  tracks+=("$music/demo-tune.mp3")
fi

settings=$saver_dir/SoakSaver.002
cat >"$settings" <<EOF
[Set]
ScrName=Soak run
ImageInterval=1
EffectSpeed=1
RandomImage=1
StetchImage=1
AllowReverseTransition=1
BackgroundColor=1318440
PlayMusic=1
LoopMusic=1
MousePress=0
KeyboardPress=0
MouseMove=0
nagText=

[Caption]
Position=1
FontName=DejaVu Sans
FontSize=18
FontColor=16777215

[Pictures]
$(cat "$out/pictures.txt")

[Music]
$(for f in "${tracks[@]}"; do echo "$f=1"; done)
EOF
echo "soak: $(wc -l <"$out/pictures.txt") pictures, ${#tracks[@]} music files, $transitions transitions"

# A private sound server with a null sink, so the music really plays.
source "$repo/scripts/private-sound-server.sh"
start_private_sound_server "$out/pulse"
cleanup() { if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT

SOAK_INSIDE_XVFB=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" -n "$transitions" -s "$sample" -o "$out"

verdict
