#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (ASan + UBSan) and runs
# each for a stretch of time over seeds from the project's own fixtures and,
# when present, the shared third-party corpus.
#
#   scripts/fuzz.sh [-t SECONDS] [-j PARALLEL] [TARGET ...]
#
# Targets: settings_file web_shortcut command_line picture_jpeg picture_gif
# picture_bmp picture_heic picture_avif picture_jxl picture_dng picture_generic
# photo_metadata mp3_decoder (all by default). Work lands in
# build-fuzz/work/<target>/: corpus/ (what the fuzzer found), artifacts/
# (failing inputs), log.txt. Copy a failing input into fuzz/regressions/<target>/
# once it is fixed; CI replays that folder. fuzz/lsan-suppressions.txt names
# the leaks inside libraries that the program cannot free.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=1200
parallel=1
while getopts "t:j:" option; do
  case $option in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    *) echo "usage: $0 [-t SECONDS] [-j PARALLEL] [TARGET ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
all=(settings_file web_shortcut command_line picture_jpeg picture_gif picture_bmp picture_heic picture_avif
     picture_jxl picture_dng picture_generic photo_metadata mp3_decoder)
targets=("$@")
if [ $# -eq 0 ]; then targets=("${all[@]}"); fi

# clang and its libFuzzer runtime are needed here only, so the set-up script
# leaves them out; install them on first use.
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  sudo=""
  if [ "$(id -u)" != 0 ]; then sudo=sudo; fi
  $sudo apt-get install -y --no-install-recommends clang libclang-rt-dev
fi

shared=${IMAGESAVER_SHARED_CORPUS:-$root/../shared/corpus}
build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DIMAGESAVER_FUZZ=ON -DIMAGESAVER_TESTS=OFF >/dev/null
ninja -C "$build" $(printf 'imagesaver-fuzz-%s ' "${targets[@]}")

# Copies files matching the name patterns under the folders into $1, each
# with the header bytes $2 (printf format) in front, skipping files over
# $3 bytes.
seed() {
  local out=$1 header=$2 limit=$3
  shift 3
  local folders=() patterns=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do [ -d "$1" ] && folders+=("$1"); shift; done
  shift
  patterns=("$@")
  [ ${#folders[@]} -gt 0 ] || return 0
  local expression=() p
  for p in "${patterns[@]}"; do expression+=(-o -iname "$p"); done
  find "${folders[@]}" -type f -size -"${limit}"c \( -false "${expression[@]}" \) -print0 |
    while IFS= read -r -d '' file; do
      local name
      name=$(printf '%s' "$file" | md5sum | cut -c1-16)
      { printf "$header"; cat "$file"; } >"$out/$name"
    done
}

# Small pictures in the newer formats, made with Debian's encoders (plain,
# 10-bit, with an alpha channel, turned, fitted and not), since no
# third-party corpus of them is at hand.
generated_seeds() {
  local format=$1 out=$2 work=$build/work/generated-$1
  mkdir -p "$work"
  convert -size 48x32 gradient:red-blue "$work/rgb.png"
  convert -size 40x24 gradient:white-black -depth 16 "$work/deep.png"
  convert -size 32x32 radial-gradient:'rgba(255,0,0,1)'-'rgba(0,0,255,0)' "$work/alpha.png"
  case $format in
    heic)
      heif-enc -q 30 "$work/rgb.png" -o "$work/a.heic" >/dev/null
      heif-enc -q 30 -b 10 "$work/deep.png" -o "$work/b.heic" >/dev/null
      heif-enc -q 30 "$work/alpha.png" -o "$work/c.heic" >/dev/null ;;
    avif)
      avifenc -s 10 "$work/rgb.png" "$work/a.avif" >/dev/null
      avifenc -s 10 -d 10 --cicp 9/16/9 "$work/deep.png" "$work/b.avif" >/dev/null
      avifenc -s 10 --irot 1 --imir 0 "$work/alpha.png" "$work/c.avif" >/dev/null ;;
    jxl)
      cjxl -q 50 "$work/rgb.png" "$work/a.jxl" >/dev/null 2>&1
      cjxl -d 0 "$work/deep.png" "$work/b.jxl" >/dev/null 2>&1
      cjxl -q 50 "$work/alpha.png" "$work/c.jxl" >/dev/null 2>&1 ;;
  esac
  local file
  for file in "$work"/*."$format"; do
    [ -f "$file" ] || continue
    { printf '\0\0\0'; cat "$file"; } >"$out/gen-$(basename "$file")"
    { printf '\0\x04\x03'; cat "$file"; } >"$out/gen-fitted-$(basename "$file")"
  done
}

prepare() {
  local target=$1 seeds=$2
  case $target in
    settings_file)
      seed "$seeds" '' 65536 "$root/tests/data/settings" "$shared/ini" "$shared/url" -- '*' ;;
    web_shortcut)
      seed "$seeds" '' 65536 "$shared/url" "$shared/ini/windows-semantics-cases" -- '*' ;;
    command_line)
      printf '/s' >"$seeds/show"; printf '/c' >"$seeds/config"
      printf '/p\0001234' >"$seeds/preview"; printf -- '-a\000$2A00001' >"$seeds/password"
      printf '/P\000 0x2a00001' >"$seeds/preview-hex"; printf 'x' >"$seeds/one" ;;
    picture_jpeg)
      seed "$seeds" '\0\0\0' 200000 "$root/tests/data/pictures" "$shared/jpeg" "$shared/fuzz-seeds/jpeg" -- '*.jpg' '*.jpeg'
      seed "$seeds" '\x18\x10\0' 200000 "$shared/jpeg/exif-orientation" -- '*.jpg' ;;
    picture_gif)
      seed "$seeds" '\0\0\0' 200000 "$root/tests/data/pictures" "$shared/gif" "$shared/fuzz-seeds/gif" -- '*.gif' ;;
    picture_bmp)
      seed "$seeds" '\0\0\0' 200000 "$root/tests/data/pictures" "$shared/bmp" "$shared/fuzz-seeds/bmp" -- '*.bmp' ;;
    photo_metadata)
      # The first byte picks the way in: 0 a .jpg file, 1 .tif, 3 .webp, 7 .cr2.
      seed "$seeds" '\0' 200000 "$root/tests/data/pictures" "$shared/jpeg/exif-orientation" -- '*.jpg' '*.jpeg'
      seed "$seeds" '\1' 200000 "$root/tests/data/pictures" -- '*.tif' '*.tiff'
      seed "$seeds" '\3' 200000 "$root/tests/data/pictures" -- '*.webp'
      seed "$seeds" '\7' 400000 "$root/tests/data/pictures" -- '*.cr2' '*.dng' ;;
    picture_heic|picture_avif|picture_jxl|picture_dng)
      local format=${target#picture_}
      seed "$seeds" '\0\0\0' 200000 "$root/tests/data/pictures" -- "*.$format"
      generated_seeds "$format" "$seeds" ;;
    picture_generic)
      # The first byte picks the format by its place in the target's list.
      local index=0 format
      while read -r format; do
        local byte
        byte=$(printf '\\x%02x' "$index")
        seed "$seeds" "$byte\\0\\0" 200000 "$root/tests/data/pictures" "$shared/bmp" -- "*.$format"
        # A small sample of each format ImageMagick can write.
        if command -v convert >/dev/null; then
          local sample=$build/work/sample.$format
          if convert -size 24x16 gradient:red-blue "$sample" 2>/dev/null; then
            { printf "$byte\\0\\0"; cat "$sample"; } >"$seeds/sample-$format"
          fi
          rm -f "$sample"
        fi
        index=$((index + 1))
      done < <(IMAGESAVER_FUZZ_FORMATS=1 "$build/bin/imagesaver-fuzz-picture_generic")
      ;;
    mp3_decoder)
      seed "$seeds" '\0' 262144 "$root/tests/data/music" "$shared/mp3" -- '*.mp3' '*.bit' '*.mp2' '*.mp1'
      seed "$seeds" '\x01' 65536 "$root/tests/data/music" -- '*.mp3' ;;
  esac
  if [ -d "$root/fuzz/corpus/$target" ]; then cp -n "$root/fuzz/corpus/$target"/* "$seeds"/ 2>/dev/null || true; fi
  if [ -d "$root/fuzz/regressions/$target" ]; then cp -n "$root/fuzz/regressions/$target"/* "$seeds"/ 2>/dev/null || true; fi
}

options() {
  case $1 in
    settings_file|web_shortcut) echo "-max_len=16384 -dict=$root/fuzz/dictionaries/ini.dict" ;;
    command_line) echo "-max_len=256" ;;
    picture_jpeg) echo "-max_len=65536 -dict=$root/fuzz/dictionaries/jpeg.dict" ;;
    picture_gif) echo "-max_len=65536 -dict=$root/fuzz/dictionaries/gif.dict" ;;
    picture_bmp|picture_generic) echo "-max_len=65536" ;;
    # A few hundred bytes of HEIF grid can rightly name a 100 MP picture,
    # which takes longer than 20 s to decode under the sanitizers.
    picture_heic|picture_avif) echo "-max_len=65536 -timeout=90" ;;
    picture_jxl|picture_dng) echo "-max_len=65536" ;;
    mp3_decoder) echo "-max_len=65536" ;;
    photo_metadata) echo "-max_len=65536 -timeout=30" ;;
  esac
}

run() {
  local target=$1 work=$build/work/$1
  mkdir -p "$work/seeds" "$work/corpus" "$work/artifacts"
  prepare "$target" "$work/seeds"
  echo "fuzzing $target for $seconds s ($(ls "$work/seeds" | wc -l) seeds)"
  # shellcheck disable=SC2046
  QT_QPA_PLATFORM=offscreen LSAN_OPTIONS="suppressions=$root/fuzz/lsan-suppressions.txt" \
    "$build/bin/imagesaver-fuzz-$target" "$work/corpus" "$work/seeds" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" $(options "$target") >"$work/log.txt" 2>&1 || true
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log.txt" | grep -o '[0-9]*$' || echo '?')
  echo "$target: $runs executions in $seconds s; artifacts: $(ls "$work/artifacts" | wc -l)"
}

export -f run prepare seed generated_seeds options
export root build shared seconds
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run {}'
