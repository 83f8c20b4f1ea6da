#!/usr/bin/env bash
# torplay through SDL's disk audio driver: the file it writes holds the sound once, as
# long as the sound lasts at the output rate (44.1 kHz stereo), panned as asked; a looped
# sound plays one pass; bad input is refused; without a device the remedy is named.
# Usage: disk_output.sh TORPACK TORPLAY
set -euo pipefail
torpack=$1
torplay=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

sox -n -r 22050 -b 16 -c 1 tone.wav synth 0.3 sine 440
sox -n -r 44100 -b 16 -c 2 square.wav synth 0.2 square 200
printf 'tone tone.wav\nsquare square.wav loop\n' > sounds.txt
"$torpack" sounds.txt -o snd.tor

export SDL_AUDIODRIVER=disk
# NAME EXPECTED_FRAMES [torplay options]: plays and measures the sound in the output.
play() {
  local name=$1 want=$2
  shift 2
  rm -f out.raw
  SDL_DISKAUDIOFILE="$work/out.raw" "$torplay" snd.tor "$name" "$@" >play.txt 2>err.txt || {
    echo "FAIL: torplay $name: $(cat err.txt)"; exit 1; }
  grep -q "^$name " play.txt || { echo "FAIL: torplay $name printed: $(cat play.txt)"; exit 1; }
  # Leading and trailing silence cut away: what is left is the sound.
  sox -t raw -r 44100 -e signed -b 16 -c 2 out.raw sound.wav silence 1 0 0.2% reverse silence 1 0 0.2% reverse
  local got
  got=$(soxi -s sound.wav)
  if [ "$got" -lt $((want - 64)) ] || [ "$got" -gt $((want + 64)) ]; then
    echo "FAIL: $name: $got frames of sound, expected about $want"
    exit 1
  fi
  echo "$name: $got frames (expected $want)"
}
peak() {  # CHANNEL: the loudest sample of that channel of the last output, 0..1
  sox sound.wav -n remix "$1" stat 2>&1 | awk '/Maximum amplitude/ {print $3}'
}

play tone 13230
play tone 13230 --volume -600 --pan -10000
left=$(peak 1)
right=$(peak 2)
awk -v l="$left" -v r="$right" 'BEGIN { exit !(l > 0.2 && r < 0.001) }' || {
  echo "FAIL: full left pan gave left $left, right $right"; exit 1; }
# Looped in the archive, one pass here.
play square 8820

fails() {  # STATUS TEXT ARGS...
  local status=$1 text=$2
  shift 2
  local rc=0
  SDL_DISKAUDIOFILE="$work/out.raw" "$torplay" "$@" >/dev/null 2>err.txt || rc=$?
  if [ "$rc" -ne "$status" ] || ! grep -qF -- "$text" err.txt; then
    echo "FAIL: torplay $* gave $rc: $(cat err.txt)"
    exit 1
  fi
}
fails 1 "Wave 'nothing' not found" snd.tor nothing
fails 1 "Cannot open file" missing.tor tone
fails 1 "Invalid stream format" tone.wav tone
fails 2 "usage" snd.tor
fails 2 "--volume takes -10000..0" snd.tor tone --volume 5
fails 2 "--pan takes -10000..10000" snd.tor tone --pan left
# No audio device: the message says how to choose another output.
SDL_AUDIODRIVER=none-such fails 1 "SDL_AUDIODRIVER=disk" snd.tor tone
echo "torplay: the disk driver got each sound once, at its length"
