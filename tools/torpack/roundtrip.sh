#!/usr/bin/env bash
# torpack and tordump on WAV files written by other programs (espeak-ng and sox): every
# sound keeps its rate, sample size, channels and length, and the manifest's options;
# bad input is refused with the right message and exit status.
# Usage: roundtrip.sh TORPACK TORDUMP
set -euo pipefail
torpack=$1
tordump=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir waves

espeak-ng -w waves/voice.wav "enemy ahead"
sox -n -r 22050 -b 16 -c 1 waves/tone.wav synth 0.25 sine 440
sox -n -r 11025 -b 8 -c 2 waves/stereo8.wav synth 0.3 sine 300 sine 600
sox -n -r 44100 -b 16 -c 2 waves/stereo16.wav synth 0.2 square 200
sox -n -r 8000 -b 8 -c 1 waves/mono8.wav synth 0.1 noise

# The manifest lives in its own folder; the waves are found relative to it.
mkdir lists
cat > lists/sounds.txt <<'MANIFEST'
# name  file  options
voice ../waves/voice.wav max=2
tone ../waves/tone.wav

Двигатель ../waves/stereo8.wav loop max=0
square ../waves/stereo16.wav loop
hiss ../waves/mono8.wav max=9
MANIFEST

"$torpack" lists/sounds.txt -o snd.tor
"$tordump" snd.tor > dump.txt

expect() {  # NAME FILE MAX LOOP
  local line
  line="$1 $(soxi -r "waves/$2")Hz $(soxi -b "waves/$2")bit $(soxi -c "waves/$2")ch $(soxi -s "waves/$2") max=$3 loop=$4"
  echo "$line"
}
{
  expect voice voice.wav 2 0
  expect tone tone.wav 4 0
  expect Двигатель stereo8.wav 0 1
  expect square stereo16.wav 4 1
  expect hiss mono8.wav 9 0
} > want.txt
if ! diff -u want.txt dump.txt; then
  echo "FAIL: tordump does not match the waves"
  exit 1
fi

# Bad input: exit 1 and the message on standard error; wrong usage: exit 2.
fails() {  # STATUS TEXT COMMAND...
  local status=$1 text=$2
  shift 2
  local rc=0
  "$@" >out.txt 2>err.txt || rc=$?
  if [ "$rc" -ne "$status" ] || ! grep -qF -- "$text" err.txt || [ -s out.txt ]; then
    echo "FAIL: $* gave $rc: $(cat err.txt)"
    exit 1
  fi
}
printf 'RIFF\x04\x00\x00\x00WAVX' > waves/bad.wav
echo "bad waves/bad.wav" > bad.txt
echo "a waves/tone.wav loud" > option.txt
printf 'a waves/tone.wav\nA waves/tone.wav\n' > twice.txt
echo "a waves/missing.wav" > missing.txt
echo "a waves/tone.wav max=-1" > count.txt
fails 1 "Wave is invalid" "$torpack" bad.txt -o x.tor
fails 1 "unknown option 'loud'" "$torpack" option.txt -o x.tor
fails 1 "named twice" "$torpack" twice.txt -o x.tor
fails 1 "Cannot open file" "$torpack" missing.txt -o x.tor
fails 1 "bad count" "$torpack" count.txt -o x.tor
fails 1 "Cannot open file" "$torpack" nothere.txt -o x.tor
fails 2 "usage" "$torpack" lists/sounds.txt
fails 2 "usage" "$torpack"
[ ! -e x.tor ] || { echo "FAIL: a refused manifest left an archive"; exit 1; }

head -c 100 snd.tor > cut.tor
fails 1 "Invalid stream format" "$tordump" waves/tone.wav
fails 1 "Stream read error" "$tordump" cut.tor
fails 1 "Cannot open file" "$tordump" nothere.tor
fails 2 "usage" "$tordump"
fails 2 "usage" "$tordump" a.tor b.tor

echo "torpack/tordump: 5 foreign waves round-trip, bad input refused"
