#!/usr/bin/env bash
# loopdemo's lines and exits (its measurements are not judged): a short WAV loops twice;
# a file that does not play, a named pipe among them, and bad usage end it.
# Usage: interface.sh LOOPDEMO
set -euo pipefail
demo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }
sox -n -r 44100 -b 16 -c 2 short.wav synth 0.4 sine 440
out=$("$demo" short.wav --loops 2) || fail "exit $?: $out"
grep -Eq '^loop=1 late_ms=[0-9]+$' <<<"$out" || fail "no first loop: $out"
grep -Eq '^loop=2 late_ms=[0-9]+$' <<<"$out" || fail "no second loop: $out"
[ "$(tail -n 1 <<<"$out" | sed 's/=.*//')" = "max_late_ms" ] || fail "no summary: $out"
printf 'not music' >bad.wav
err=$("$demo" bad.wav 2>&1 >/dev/null) && fail "bad.wav exited 0"
grep -q '^loopdemo: bad.wav: Invalid stream file(bad.wav) ! (error code: ' <<<"$err" || fail "bad.wav: $err"
# A named pipe is a file that does not play, said at once: nothing waits on it for a writer.
mkfifo pipe.mp3
err=$(timeout 30 "$demo" pipe.mp3 2>&1 >/dev/null) && fail "pipe.mp3 exited 0"
grep -q '^loopdemo: pipe.mp3: Invalid stream file(pipe.mp3) !' <<<"$err" || fail "pipe.mp3: $err"
set +e
"$demo" >/dev/null 2>&1; [ $? -eq 2 ] || fail "no operand"
"$demo" short.wav --loops 0 >/dev/null 2>&1; [ $? -eq 2 ] || fail "zero loops"
echo "all ok"
