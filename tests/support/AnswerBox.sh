#!/usr/bin/env bash
# Answers a message box in an X session as a user would: waits for the top-level window
# captioned CAPTION to be shown, prints where it lies ("X Y WIDTH HEIGHT"), gives it the
# focus and types KEY. The box is found by its window, wherever a window manager put it (in
# a frame of its own): xdotool cannot read the caption SDL gives its boxes, and without a
# window manager nothing else gives it the focus.
#
#   AnswerBox.sh CAPTION KEY [SECONDS]
#
# Exits 1 when no such window is shown within SECONDS (default 30).
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: AnswerBox.sh CAPTION KEY [SECONDS]" >&2; exit 2; }
caption=$1 key=$2 seconds=${3:-30}
for _ in $(seq 1 $((seconds * 10))); do
  for w in $(xwininfo -root -tree 2>/dev/null | awk -v want="\"$caption\":" 'index($0, want) { print $1 }'); do
    info=$(xwininfo -id "$w" 2>/dev/null) || continue
    grep -q 'Map State: IsViewable' <<<"$info" || continue
    awk '/Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
         /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print x, y, w, h }' <<<"$info"
    xdotool windowfocus --sync "$w" key "$key"
    exit 0
  done
  sleep 0.1
done
echo "AnswerBox: no box \"$caption\" was shown within $seconds s" >&2
exit 1
