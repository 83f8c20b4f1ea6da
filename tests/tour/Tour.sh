#!/usr/bin/env bash
# The screenshot tour: every screen of the game as a player sees it, saved as PNG.
#
#   Tour.sh ORBANEL RUNNER DATA SCREENS_DIR
#
# 1. A copy of ORBANEL (a copy: the program's folder comes from the executable's real
#    path) runs in a real X server (Xvfb, SDL's x11 driver) on DATA, with a settings file
#    that opens every mission and holds records and enemy kinds met, and is driven by
#    xdotool: the intro, the main menu and every page and box behind it, a game on easy
#    through the mission's opening, the level screen, "ready", play, a message taking the
#    focus away (the game pauses, waits and comes back paused; its share of a core away
#    and in front is printed), the pause menu and the encyclopedia, and out through the
#    pause menu's exit, which must end it with status 0 and save the settings.
# 2. The screens that only long play reaches (the game over with its name entry, the
#    victory) are shot by the scripted runner on the headless backend (tour.txt).
# Every picture saved must show more than a fill. The intro's first four seconds are black:
# that is checked too, and not saved. Exits 0 when all holds.
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  [ $# -eq 4 ] || { echo "usage: Tour.sh ORBANEL RUNNER DATA SCREENS_DIR" >&2; exit 2; }
  for tool in xdotool xmessage import identify convert compare; do
    command -v "$tool" >/dev/null || { echo "Tour: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
  done
  exec "$(dirname "$(readlink -f "$0")")/../support/XvfbSession.sh" Tour "$(readlink -f "$0")" --inside "$@"
fi

shift
orbanel=$1 runner=$2 data=$(cd "$3" && pwd) screens=$4
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)

# shellcheck source=tests/support/ScratchFolder.sh
. "$here/../support/ScratchFolder.sh" Tour

# shellcheck source=tests/support/RealGame.sh
. "$here/../support/RealGame.sh" "$orbanel" "$data" "$here/tour.INI"
mkdir -p "$screens"
rm -f "$screens"/*.png

# A picture shows more than a fill when it has 16 colours at least.
check() {  # check NAME
  local colours
  colours=$(identify -format '%k' "$screens/$1.png")
  [ "$colours" -ge 16 ] || fail "$1.png looks blank ($colours colours)"
}
shot() {  # shot NAME: the whole screen, as the player sees it
  kill -0 "$pid" 2>/dev/null || fail "the game ended before $1"
  import -window root "$screens/$1.png"
  check "$1"
  echo "Tour: $1.png"
}
black() {  # black WHAT: the whole screen is one black fill
  local colours
  kill -0 "$pid" 2>/dev/null || fail "the game ended before $1"
  import -window root "$work/black.png"
  colours=$(identify -format '%k %[fx:maxima]' "$work/black.png")
  [ "$colours" = "1 0" ] || fail "$1 is not black (colours, brightest: $colours)"
}
share() {  # share SECONDS: sleeps that long and prints the game's share of a core meanwhile, in %
  local c0 c1 t0 t1
  c0=$(sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }')
  t0=$(date +%s%N)
  sleep "$1"
  c1=$(sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }')
  t1=$(date +%s%N)
  awk -v c=$((c1 - c0)) -v hz="$(getconf CLK_TCK)" -v ns=$((t1 - t0)) 'BEGIN { printf "%d", 100 * c / hz / (ns / 1e9) + 0.5 }'
}

# --- 1: the real game under X
start_game
started=$(date +%s%N)
at() {  # at MS: sleeps until that many milliseconds after the window showed
  local left=$((($1 * 1000000 - ($(date +%s%N) - started)) / 1000000))
  if [ "$left" -gt 0 ]; then sleep "$(printf '%d.%03d' $((left / 1000)) $((left % 1000)))"; fi
}
xdotool mousemove 400 590
xdotool windowfocus "$wid" 2>/dev/null || true

# The intro: four seconds of black, the publisher's picture from 4 s, the game's logo from
# 8 s, the main menu at 16 s.
at 1500
black "the intro's start"
at 5800
shot intro3
at 10000
shot intro4
at 18500
shot mainmenu

# The main menu's pages (its buttons at Y 197 .. 397, the pages' back button at 397).
click 400 237
shot topranks
click 400 397
click 400 317
shot help
click 400 397
click 400 357
shot credits
click 400 397
click 400 277
shot options
click 400 197
shot soundoptions
click 400 397
click 400 237
shot graphicoptions
click 400 397
click 400 277
shot controlsoptions
click 400 549
click 400 397
# The question of the exit, answered "cancel".
click 400 397
shot message
click 475 322

# A new game: the difficulty box, the episodes, the missions of each.
click 400 197
shot difficulty
click 400 264
shot chooseepisode
click 400 307
shot choosemission2
click 400 417
click 400 267
shot choosemission1
# Mission 1: its opening (a level-complete screen), the level screen, "ready", play.
click 400 217 4.5
shot levelcomplete
click 400 300 4
shot newlevel
click 400 300 2
shot ready
click 400 500 2.5
shot game
# Away and back: a message pops up and takes the focus for a few seconds. The game pauses
# (its caption says so), and while it is away its window shows its last frame, also where
# the message was once that has gone. Focused again, it shows the pause menu: pressing
# Escape twice (resume, pause) gives the same picture of the menu.
# (The window found at the start may have been made again since: SDL makes a new one for
# its renderer.)
wid=$(xdotool search --onlyvisible --name "^Vantorix" 2>/dev/null | tail -n 1 || true)
[ -n "$wid" ] || fail "no game window during play"
xmessage -title away-message -geometry 320x80+240+260 "Входящее сообщение" &
xpid=$!
xwid=
for _ in $(seq 1 50); do
  xwid=$(xdotool search --onlyvisible --name "^away-message$" 2>/dev/null | head -n 1 || true)
  [ -n "$xwid" ] && break
  sleep 0.1
done
[ -n "$xwid" ] || fail "no message window"
xdotool windowfocus --sync "$xwid"
away_share=$(share 3)
caption=$(xdotool getwindowname "$wid")
[ "$caption" = "Vantorix: Lumbrell [Pause]" ] || fail "away, the caption reads \"$caption\""
kill "$xpid"
wait "$xpid" 2>/dev/null || true
sleep 0.5
import -window root "$work/away.png"
colours=$(convert "$work/away.png" -crop 320x80+240+260 +repage -format '%k' info:)
[ "$colours" -ge 16 ] || fail "away, the game's window is blank where the message was ($colours colours)"
kill -0 "$pid" 2>/dev/null || fail "the game ended while away"
xdotool windowfocus --sync "$wid"
sleep 1
caption=$(xdotool getwindowname "$wid")
[ "$caption" = "Vantorix: Lumbrell" ] || fail "back, the caption reads \"$caption\""
shot pause
# What the game costs away and in front (the pause menu runs every frame), for the record.
echo "Tour: the game took ${away_share} % of a core while away, $(share 2) % in front on the pause menu"
key Escape 0.5
key Escape
import -window root "$work/pause_again.png"
band() { convert "$1" -crop 500x150+150+225 +repage "$2"; }
band "$screens/pause.png" "$work/band1.png"
band "$work/pause_again.png" "$work/band2.png"
differ=$(compare -metric RMSE "$work/band1.png" "$work/band2.png" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p')
awk -v d="$differ" 'BEGIN { exit !(d != "" && d < 0.01) }' || fail "back from away, the pause menu was not up (difference $differ)"
key Escape 0.5
# The encyclopedia shows its entry buttons once an entry has been chosen (by its first,
# hidden button) and the page is opened again.
key F1
click 696 41
key F1 0.5
key F1
shot book
key F1 0.5
# Out through the pause menu's exit and its question.
key Escape
click 400 354
click 335 322 0
ended_well Orbanel 5
grep -q '^Status=10' "$folder/game.INI" || fail "the settings were not saved at the exit"

# --- 2: what only long play reaches, by the runner
(cd "$screens" && "$runner" "$here/tour.txt" --data "$data" --ini "$here/tour.INI") >"$work/runner.txt" 2>&1 ||
  fail "the runner's part failed: $(cat "$work/runner.txt")"
for bmp in "$screens"/*.bmp; do
  name=$(basename "$bmp" .bmp)
  convert "$bmp" "$screens/$name.png"
  rm "$bmp"
  check "$name"
  echo "Tour: $name.png"
done
shots=("$screens"/*.png)
echo "Tour: ${#shots[@]} screens in $screens"
