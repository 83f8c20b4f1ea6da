#!/usr/bin/env bash
# musicprobe on files made by the outside encoders (sox, lame, oggenc, ffmpeg): each is
# valid, with its rate and channels, a duration within 0.1 s and the tags it was given;
# refused, missing and badly named files, names that are no files and bad usage exit as
# they should.
# Usage: outside_encoders.sh MUSICPROBE
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

sox -n -r 44100 -b 16 -c 2 stereo.wav synth 3 sine 440 sine 660
sox -n -r 22050 -b 16 -c 1 mono.wav synth 2.5 sine 440
sox stereo.wav -b 24 deep.wav
lame --quiet -b 128 --tt "Cruise" --ta "Band" --tl "Disc" --ty 2001 stereo.wav cbr.mp3
lame --quiet -V 4 mono.wav vbr.mp3
oggenc -Q -t "Полёт" -a "Band" -N 4 stereo.wav -o stereo.ogg
oggenc -Q mono.wav -o mono.ogg
ffmpeg -v error -y -i stereo.wav -c:a wmav2 -b:a 128k -metadata title="Полёт" stereo.wma </dev/null
ffmpeg -v error -y -i mono.wav -c:a wmav1 -b:a 32k mono.wma </dev/null

fail() { echo "FAIL: $*"; exit 1; }

# FILE RATE CHANNELS SECONDS [Key=Value ...]
check() {
  local file=$1 rate=$2 channels=$3 seconds=$4
  shift 4
  local out
  out=$("$probe" "$file") || fail "$file: exit $? with: $out"
  grep -qx "Valid=1" <<<"$out" || fail "$file: $out"
  grep -qx "SampleRate=$rate" <<<"$out" || fail "$file: rate: $out"
  grep -qx "Channels=$channels" <<<"$out" || fail "$file: channels: $out"
  local got
  got=$(sed -n 's/^Duration=//p' <<<"$out")
  awk -v g="$got" -v w="$seconds" 'BEGIN { d = g - w; if (d < 0) d = -d; exit !(d <= 0.1) }' ||
    fail "$file: duration $got, not $seconds"
  for pair in "$@"; do grep -qx "$pair" <<<"$out" || fail "$file: no $pair in: $out"; done
  echo "ok $file"
}

check stereo.wav 44100 2 3 BitRate=0
check mono.wav 22050 1 2.5
check deep.wav 44100 2 3
check cbr.mp3 44100 2 3 BitRate=128 Title=Cruise Artist=Band Album=Disc Year=2001
check vbr.mp3 22050 1 2.5
check stereo.ogg 44100 2 3 Title=Полёт Artist=Band Track=4
check mono.ogg 22050 1 2.5
check stereo.wma 44100 2 3 BitRate=128 Title=Полёт
check mono.wma 22050 1 2.5 BitRate=32

# A file the reader refuses: Valid=0, exit 1.
head -c 5000 /dev/urandom >junk.mp3
out=$("$probe" junk.mp3) && fail "junk.mp3 exited 0"
[ "$out" = "Valid=0" ] || fail "junk.mp3 printed: $out"
# Missing: one line naming it natively, exit 1; a name as the game writes it is found.
mkdir Music && cp cbr.mp3 Music/Menu.mp3
"$probe" 'music\menu.mp3' | grep -qx "Valid=1" || fail "music\\menu.mp3 not found"
err=$("$probe" 'music\none.mp3' 2>&1 >/dev/null) && fail "a missing file exited 0"
[ "$err" = "musicprobe: music/none.mp3: no such file" ] || fail "missing file: $err"
# A folder or a named pipe of that name is said for what it is (the pipe is not waited on).
mkdir folder.mp3 && mkfifo pipe.mp3
for what in "folder.mp3:a folder" "pipe.mp3:a named pipe"; do
  name=${what%%:*}
  err=$(timeout 60 "$probe" "$name" 2>&1 >/dev/null) && fail "$name exited 0"
  [ "$err" = "musicprobe: $name: ${what#*:}, not a file" ] || fail "$name: $err"
done
# Bad usage: exit 2.
set +e
"$probe" >/dev/null 2>&1; [ $? -eq 2 ] || fail "no operand"
"$probe" a.mp3 b.mp3 >/dev/null 2>&1; [ $? -eq 2 ] || fail "two operands"
"$probe" --help >/dev/null 2>&1; [ $? -eq 2 ] || fail "an option"
echo "all ok"
