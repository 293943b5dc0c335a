#!/usr/bin/env bash
# ringtube-record as a user runs it, with no display: the frames it writes,
# read back by an independent reader (tests/support/png_frames.py: Python's
# zlib), are the frames the demo tests hold checksums of and the frames the
# demos themselves present; clips through ffmpeg hold every frame, and the
# lossless ones the same pixels; and bad requests, a missing ffmpeg, a
# failed write and a signal leave nothing under the output's name.
#
# The README's pictures are what the commands it shows beside them write.
#
# Usage: record_test.sh frames BIN_DIR SPY_LIBRARY
#        record_test.sh clips BIN_DIR
#        record_test.sh faults BIN_DIR
#        record_test.sh readme BIN_DIR SOURCE_DIR
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=support/checks.sh
source "$here/support/checks.sh"
frames_py=$here/support/png_frames.py
compat=$("$here/../scripts/sdl-runtimes" compat)

scratch=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/rt-record-XXXXXX")")
trap 'rm -rf "$scratch"' EXIT

# record ARGS...: the recorder, from an empty directory, with no display
# (and the PATH in $record_path, when that is set).
record() {
  (cd "$scratch/work" && env -u DISPLAY ${record_path:+PATH="$record_path"} "$rec" "$@")
}

# The checksums that tests/ringspin_frames_test.cpp and
# tests/tubewarp_frames_test.cpp hold for frames within 1 to 180.
held_sums() {
  case "$1" in
    ringspin32) printf '%s\n' "1 0x2452e2b95d1ffd50" "2 0x06bcd02df1c4576c" "3 0xd77a2966386238df" \
                               "100 0x4f4e2fa08c210826" ;;
    ringspin16) printf '%s\n' "1 0x79059cf350071170" "2 0x58f52af89cb1a6ba" "3 0x99329caf43c07d2d" \
                               "100 0x2525663bda5089c8" ;;
    tubewarp16) printf '%s\n' "1 0xe0a446c994c19627" "2 0x7c16ccb172f4a4e4" ;;
  esac
}

# ---------------------------------------------------------------- frames
frames() {
  local spy=$1 demo bits scale runtime depth=() out w h
  # Frames 1 to 180 of each demo: an animated PNG of 180 frames that loops
  # for ever at 60 a second, whose frames give the checksums the frame
  # tests hold; at scale 2 each pixel a 2 x 2 square of the same frames.
  while read -r demo bits scale; do
    depth=()
    [ "$demo" = ringspin ] && depth=(--depth "$bits")
    out=$scratch/$demo$bits-x$scale.png
    w=256 h=257
    [ "$demo" = ringspin ] && w=320 h=200
    record "$demo" "${depth[@]}" --frames 1-180 --scale "$scale" "$out" >"$scratch/said" 2>"$scratch/err"
    same "$demo $bits bits x$scale: status 0, nothing on stderr" "$?:$(cat "$scratch/err")" "0:"
    same "$demo $bits bits x$scale: it says what it wrote" "$(sed 's/ ([0-9.]* [kM]B)$//' "$scratch/said")" \
      "Wrote $out: frames 1 to 180 of $demo, $((w * scale)) x $((h * scale)) pixels, an animated PNG that loops at 60 frames a second"
    same "$demo $bits bits x$scale: 180 frames that loop for ever at 1/60 s" \
      "$(python3 "$frames_py" info "$out" | cut -d' ' -f3-)" "180 0 1/60"
    python3 "$frames_py" sums "$out" "$scale" "$demo" "$bits" 1 >"$scratch/sums"
    same "$demo $bits bits x$scale: the frames the frame tests hold" \
      "$(join <(held_sums "$demo$bits") <(sort -k1,1 "$scratch/sums") | awk '$2 != $3 { print "frame " $1 ": " $3 " instead of " $2 }')" ""
    same "$demo $bits bits x$scale: every frame read" "$(wc -l <"$scratch/sums")" 180
  done <<'EOF2'
ringspin 32 1
ringspin 16 1
tubewarp 16 1
ringspin 32 2
tubewarp 16 3
EOF2

  # The frames a run presents, captured by the spy, on the compatibility
  # layer's dummy driver: 32 bits for ringspin, 16 for tubewarp. (The
  # classic library's dummy driver paints its own mouse pointer into the
  # frames it is handed, at the top left corner.)
  while read -r demo bits; do
    local lib=$compat
    mkdir -p "$scratch/capture-$demo"
    (cd "$scratch/work" && env -u DISPLAY SDL_VIDEODRIVER=dummy LD_LIBRARY_PATH="$lib" LD_PRELOAD="$spy" \
      SPY_QUIT_AFTER=180 SPY_CAPTURE_FRAMES="$(seq -s, 1 180)" SPY_CAPTURE_DIR="$scratch/capture-$demo" \
      "$bin/$demo" >/dev/null 2>&1)
    python3 "$frames_py" spy $(for n in $(seq 1 180); do echo "$scratch/capture-$demo/frame-$n.raw"; done) \
      >"$scratch/$demo.run.rgb"
    python3 "$frames_py" frames "$scratch/$demo$bits-x1.png" 1 >"$scratch/$demo.rec.rgb"
    check "$demo: frames 1 to 180 are those a run presents" cmp -s "$scratch/$demo.run.rgb" "$scratch/$demo.rec.rgb"
  done <<'EOF2'
ringspin 32
tubewarp 16
EOF2

  # One frame alone, by --frames N, N-N, or a .png without --frames (frame
  # 180): a still, the same pixels as that frame of the clip. Frames past
  # the ones drawn are stepped to, not drawn, to the same pixels.
  record ringspin --frames 100 "$scratch/one.png" >/dev/null
  same "--frames 100: a still" "$(python3 "$frames_py" info "$scratch/one.png")" "320 200 1 still 0/0"
  record ringspin --frames 100-100 "$scratch/same.png" >/dev/null
  check "--frames 100-100 writes what --frames 100 does" cmp -s "$scratch/one.png" "$scratch/same.png"
  python3 "$frames_py" sums "$scratch/one.png" 1 ringspin 32 100 >"$scratch/sums"
  same "frame 100 alone is frame 100" "$(cat "$scratch/sums")" "$(held_sums ringspin32 | grep '^100 ')"
  record tubewarp "$scratch/last.png" >/dev/null
  python3 "$frames_py" frames "$scratch/last.png" 1 >"$scratch/last.rgb"
  tail -c $((256 * 257 * 3)) "$scratch/tubewarp.rec.rgb" >"$scratch/180.rgb"
  check "a .png without --frames is frame 180" cmp -s "$scratch/last.rgb" "$scratch/180.rgb"

  # A directory: one PNG a frame, numbered, each that frame.
  record tubewarp --frames 99-101 "$scratch/dir/" >/dev/null
  same "a directory: one PNG a frame, named after the demo and the frame" "$(ls "$scratch/dir" | tr '\n' ' ')" \
    "tubewarp-099.png tubewarp-100.png tubewarp-101.png "
  for n in 99 100 101; do
    python3 "$frames_py" frames "$scratch/dir/tubewarp-$(printf %03d $n).png" 1
  done >"$scratch/dir.rgb"
  tail -c +$((98 * 256 * 257 * 3 + 1)) "$scratch/tubewarp.rec.rgb" | head -c $((3 * 256 * 257 * 3)) >"$scratch/want.rgb"
  check "a directory: each PNG its frame" cmp -s "$scratch/dir.rgb" "$scratch/want.rgb"

  # --picture: a data file, or a picture converted as ringtube-convert does.
  "$bin/ringtube-convert" from-texture "$bin/texture.data" "$scratch/texture.png" >/dev/null
  convert "$scratch/texture.png" -negate "$scratch/negated.png" 2>/dev/null ||
    cp "$scratch/texture.png" "$scratch/negated.png"
  "$bin/ringtube-convert" to-texture "$scratch/negated.png" "$scratch/negated.data" >/dev/null
  record tubewarp --frames 5 --picture "$scratch/negated.png" "$scratch/from-picture.png" >/dev/null
  record tubewarp --frames 5 --picture "$scratch/negated.data" "$scratch/from-data.png" >/dev/null
  check "--picture: a picture gives what the data file converted from it gives" \
    cmp -s "$scratch/from-picture.png" "$scratch/from-data.png"
  record tubewarp --frames 5 "$scratch/own.png" >/dev/null
  check "--picture: another texture, another frame" bash -c "! cmp -s '$scratch/own.png' '$scratch/from-data.png'"
  cp "$bin/image.raw" "$scratch/work/image.raw"
  printf '\377\377' | dd of="$scratch/work/image.raw" conv=notrunc status=none
  record ringspin --frames 1 "$scratch/here.png" >/dev/null
  record ringspin --frames 1 --picture "$bin/image.raw" "$scratch/installed.png" >/dev/null
  check "an image.raw in the current directory wins, as with the demo" \
    bash -c "! cmp -s '$scratch/here.png' '$scratch/installed.png'"
  rm "$scratch/work/image.raw"
}

# ---------------------------------------------------------------- clips
clips() {
  local kind codec frames
  # The frames as the animated PNG holds them, at their size on the screen.
  record tubewarp --frames 1-30 --scale 2 "$scratch/clip.png" >/dev/null
  python3 "$frames_py" frames "$scratch/clip.png" 1 >"$scratch/clip.rgb"
  record ringspin --frames 1-30 --scale 2 "$scratch/rings.png" >/dev/null
  python3 "$frames_py" frames "$scratch/rings.png" 1 >"$scratch/rings.rgb"
  while read -r kind codec; do
    record tubewarp --frames 1-30 --scale 2 "$scratch/clip.$kind" >"$scratch/said" 2>"$scratch/err"
    same "$kind: status 0, nothing on stderr" "$?:$(cat "$scratch/err")" "0:"
    frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,width,height,nb_read_frames \
      -of csv=p=0 "$scratch/clip.$kind")
    same "$kind: ffprobe reads $codec, 512 x 514, 30 frames" "$frames" "$codec,512,514,30"
  done <<'EOF2'
webm vp9
mp4 h264
gif gif
EOF2
  # WebM and MP4 are lossless, and the GIF too where a frame has at most
  # 256 colours (the rings' frames): each frame the recorder's own.
  for kind in webm mp4; do
    ffmpeg -v error -i "$scratch/clip.$kind" -f rawvideo -pix_fmt rgb24 - >"$scratch/back.rgb"
    check "$kind: the frames' pixels, every one" cmp -s "$scratch/back.rgb" "$scratch/clip.rgb"
  done
  record ringspin --frames 1-30 --scale 2 "$scratch/rings.gif" >/dev/null
  ffmpeg -v error -i "$scratch/rings.gif" -f rawvideo -pix_fmt rgb24 - >"$scratch/back.rgb"
  if [ "$(python3 -c "
import sys
d = open('$scratch/rings.rgb', 'rb').read(); n = 640 * 400 * 3
print(max(len({d[i:i + 3] for i in range(k, k + n, 3)}) for k in range(0, len(d), n)))")" -le 256 ]; then
    check "gif: frames of at most 256 colours keep every pixel" cmp -s "$scratch/back.rgb" "$scratch/rings.rgb"
  else
    pass "gif: the rings' frames have more than 256 colours; only their count is checked"
  fi
  same "--fps 25 paces the clip" \
    "$(record tubewarp --frames 1-5 --fps 25 "$scratch/slow.webm" >/dev/null &&
       ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$scratch/slow.webm")" "25/1"
}

# ---------------------------------------------------------------- faults
# expect_refused NAME STATUS MESSAGE ARGS...: the recorder ends with STATUS
# and MESSAGE as the first line on stderr, and the directory it wrote into
# holds what it held before.
expect_refused() {
  local name=$1 status=$2 message=$3; shift 3
  local before
  before=$(ls -A "$scratch/out")
  record "$@" >"$scratch/said" 2>"$scratch/err"
  same "$name: status $status" "$?" "$status"
  same "$name: the message" "$(head -n 1 "$scratch/err")" "$message"
  same "$name: nothing written" "$(ls -A "$scratch/out")" "$before"
}

faults() {
  local out=$scratch/out
  mkdir -p "$out"
  : >"$out/plain-file"
  ln -s /dev/null "$out/null.png"
  while IFS='|' read -r name status message args; do
    read -ra words <<<"$args"
    expect_refused "$name" "$status" "${message//@/$out}" "${words[@]//@/$out}"
  done <<'EOF2'
no OUT|2|ringtube-record: it takes a demo, ringspin or tubewarp, and OUT|ringspin
an unknown demo|2|ringtube-record: the demo is ringspin or tubewarp, not 'tunnel'|tunnel @/a.png
an unknown option|2|ringtube-record: unknown option '--speed'|ringspin --speed 2 @/a.png
an option without its value|2|ringtube-record: option '--scale' needs a value|ringspin @/a.png --scale
a range past 10^9|2|ringtube-record: --frames goes up to frame 1000000000, not 1000000001|ringspin --frames 1-1000000001 @/a.png
a range backwards|2|ringtube-record: --frames takes A-B, frames A to B with 1 <= A <= B, or N, not '9-3'|ringspin --frames 9-3 @/a.png
frame 0|2|ringtube-record: --frames takes A-B, frames A to B with 1 <= A <= B, or N, not '0-3'|ringspin --frames 0-3 @/a.png
a range of words|2|ringtube-record: --frames takes A-B, frames A to B with 1 <= A <= B, or N, not 'all'|ringspin --frames all @/a.png
a scale past 16|2|ringtube-record: --scale takes a whole number from 1 to 16, not '17'|ringspin --scale 17 @/a.png
scale 0|2|ringtube-record: --scale takes a whole number from 1 to 16, not '0'|ringspin --scale 0 @/a.png
a rate past 1000|2|ringtube-record: --fps takes a whole number from 1 to 1000, not '1001'|ringspin --fps 1001 @/a.png
depth 24|2|ringtube-record: --depth takes 16 or 32, not '24'|ringspin --depth 24 @/a.png
tubewarp at 32 bits|2|ringtube-record: tubewarp draws at 16 bits only: --depth 16, or no --depth|tubewarp --depth 32 @/a.png
an unknown kind of file|2|ringtube-record: OUT names a .png, .webm, .mp4 or .gif file, or a directory, not '@/a.jpg'|ringspin @/a.jpg
OUT in a missing directory|2|ringtube-record: cannot write '@/nowhere/a.png': its directory '@/nowhere' is not there (No such file or directory)|ringspin @/nowhere/a.png
OUT under a plain file|2|ringtube-record: cannot write '@/plain-file/a.png': '@/plain-file' is not a directory|ringspin @/plain-file/a.png
a directory that is a plain file|2|ringtube-record: cannot write '@/plain-file/': it is there and is not a directory|ringspin @/plain-file/
OUT a link to a device|2|ringtube-record: cannot write '@/null.png': it is there and is not a regular file|ringspin @/null.png
a picture that is not there|1|ringtube-record: Error: cannot open the background picture '@/none.raw' (No such file or directory)|ringspin --picture @/none.raw @/a.png
EOF2
  mkfifo "$out/fifo.png"
  expect_refused "OUT a FIFO" 2 "ringtube-record: cannot write '$out/fifo.png': it is there and is not a regular file" \
    ringspin "$out/fifo.png"
  rm "$out/fifo.png"

  # No ffmpeg: which package has it, before anything is drawn or written.
  local path_without
  path_without=$(mktemp -d "$scratch/path-XXXXXX")
  record_path=$path_without expect_refused "webm without ffmpeg" 1 \
    "ringtube-record: writing '$out/a.webm' needs ffmpeg, which is not installed: it comes in Debian's package ffmpeg (apt-get install ffmpeg)" \
    tubewarp "$out/a.webm"
  # ffmpeg that fails: its status, and no clip.
  printf '#!/bin/sh\ncat >/dev/null\necho "ffmpeg: no" >&2\nexit 3\n' >"$path_without/ffmpeg"
  chmod +x "$path_without/ffmpeg"
  record_path=$path_without:/usr/bin:/bin expect_refused "a failing ffmpeg" 1 "ffmpeg: no" tubewarp --frames 1-3 "$out/a.webm"
  same "a failing ffmpeg: its status said" "$(tail -n 1 "$scratch/err")" "ringtube-record: ffmpeg failed with status 3"

  # A write that fails half-way (the file size limit) leaves nothing.
  (ulimit -f 20 && trap '' XFSZ && cd "$scratch/work" && env -u DISPLAY "$rec" tubewarp --frames 1-60 "$out/big.png") \
    >/dev/null 2>"$scratch/err"
  same "a write that fails: status 1" "$?" 1
  check "a write that fails: the message says why" grep -q '^ringtube-record: cannot write.*: File too large$' "$scratch/err"
  same "a write that fails: nothing written" "$(ls -A "$out" | grep -v 'plain-file\|null.png')" ""

  # A signal ends a long recording: nothing left, not even the temporary.
  local sig pid
  for sig in INT TERM; do
    (cd "$scratch/work" && exec env -u DISPLAY "$rec" tubewarp --frames 1-100000 --scale 4 "$out/long.png") \
      >/dev/null 2>&1 &
    pid=$!
    sleep 1.5
    kill -"$sig" "$pid"
    wait "$pid"
    same "SIG$sig: ends the recorder by the signal" "$?" "$((128 + $(kill -l "$sig")))"
    same "SIG$sig: nothing written" "$(ls -A "$out" | grep -v 'plain-file\|null.png')" ""
  done

  # An existing file is replaced whole, and keeps its permissions.
  printf 'old' >"$out/kept.png" && chmod 640 "$out/kept.png"
  record ringspin --frames 1 "$out/kept.png" >/dev/null
  same "a file replaced: its permissions kept, the new picture in it" \
    "$(stat -c %a "$out/kept.png"):$(python3 "$frames_py" info "$out/kept.png")" "640:320 200 1 still 0/0"
  record ringspin --frames 1 "$out/new.png" >/dev/null
  same "a new file: the permissions of the umask" "$(stat -c %a "$out/new.png")" "$(printf '%o' $((0666 & ~0$(umask))))"

  # The progress line: on a terminal, frames done, the rate and the time
  # left; without one, nothing.
  record tubewarp --frames 1-300 --scale 2 "$out/quiet.png" >/dev/null 2>"$scratch/err"
  same "no terminal: nothing on stderr" "$(cat "$scratch/err")" ""
  script -qec "env -u DISPLAY '$rec' tubewarp --frames 1-300 --scale 2 '$out/shown.png'" /dev/null \
    </dev/null >"$scratch/tty" 2>&1
  check "a terminal: the progress line" grep -qE 'writing frame [0-9]+ of 300, [0-9]+ frames a second, [0-9]+ s left' \
    "$scratch/tty"

  # --help: the usage, status 0.
  same "--help: status 0 and the usage" "$("$rec" --help >"$scratch/said"; echo $?):$(head -n 1 "$scratch/said")" \
    "0:Usage: ringtube-record ringspin|tubewarp [OPTIONS] OUT"
}

# ---------------------------------------------------------------- readme
readme() {
  local src=$1 line out shown=0
  while read -r line; do
    read -ra words <<<"$line"
    out=${words[-1]}
    shown=$((shown + 1))
    (cd "$scratch/work" && env -u DISPLAY "$rec" "${words[@]:1:${#words[@]}-2}" "$scratch/picture.png" >/dev/null)
    check "the README's $out is what \`$line\` writes" cmp -s "$scratch/picture.png" "$src/$out"
  done < <(grep -o '`ringtube-record [^`]* docs/screenshots/[a-z-]*\.png`' "$src/README.md" | tr -d '`')
  same "the README shows the command of each of its four recorded pictures" "$shown" 4
}

bin=$2
rec=$bin/ringtube-record
mkdir -p "$scratch/work"
case "${1:-}" in
  frames) frames "$3" ;;
  clips) clips ;;
  faults) faults ;;
  readme) readme "$3" ;;
  *) echo "usage: $0 frames BIN_DIR SPY_LIBRARY | clips BIN_DIR | faults BIN_DIR | readme BIN_DIR SOURCE_DIR" >&2
     exit 2 ;;
esac
finish
