#!/usr/bin/env bash
# The real game on desktops bigger than its 800 x 600 picture: 1920 x 1080 and 1280 x 1024,
# each an X server of its own (Xvfb) with a window manager, where the full screen fills the
# screen and the picture is scaled into it between black bars. The game is driven only
# through the X server (xdotool): by the keyboard, and by clicks at the screen positions of
# the picture's buttons.
#
#   Desktops.sh ORBANEL DATA
#
# On each screen: Escape skips the intro once its first picture is up, and the main menu
# leads into play ("Новая игра", the difficulty, the episode, the mission, and on from its
# opening screens). The mouse steers the ship: with the pointer at the screen's top left
# corner and at its bottom right one, the ship stands at each end of its lane (found on the
# screen by its red wings). Escape pauses. On 1920 x 1080 the game is left by the pause menu's
# "Выход" and "Да". On 1280 x 1024 the pause menu's "Главное меню" leads to the records
# page, whose name entry takes a name typed and Return, then by "Назад" to the main menu,
# and the game is left by its "Выход" and "Да". Each must end the game with status 0 and
# write game.INI (with the new record on 1280 x 1024). Exits 0 when all holds.
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  [ $# -eq 2 ] || { echo "usage: Desktops.sh ORBANEL DATA" >&2; exit 2; }
  for tool in xdotool xwininfo import convert identify; do
    command -v "$tool" >/dev/null || { echo "Desktops: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
  done
  for screen in 1920x1080 1280x1024; do
    "$(dirname "$(readlink -f "$0")")/../support/XvfbSession.sh" --screen "$screen" --wm "Desktops $screen" \
      "$(readlink -f "$0")" --inside "$@"
  done
  exit 0
fi

shift
orbanel=$1 data=$2
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)

# shellcheck source=tests/support/ScratchFolder.sh
. "$here/../support/ScratchFolder.sh" "Desktops"
# shellcheck source=tests/support/RealGame.sh
. "$here/../support/RealGame.sh" "$orbanel" "$data" "$here/tour.INI"
scratch_name="Desktops ${screen_w}x$screen_h"

# The screen as the player sees it, sampled back to the picture's 800 x 600.
picture() {  # picture FILE
  local left top right bottom
  read -r left top < <(on_screen 0 0)
  read -r right bottom < <(on_screen 799 599)
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "$((right - left + 1))x$((bottom - top + 1))+$left+$top" +repage \
    -sample 800x600! "$1"
}
# Where the ship stands: the mean X of the red of its wings in the band of the picture
# where it flies, and how many such pixels there are ("X COUNT").
ship() {
  picture "$work/ship.png"
  convert "$work/ship.png" -crop 700x90+100+510 +repage -depth 8 txt:- |
    sed -n 's/^\([0-9]*\),[0-9]*: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p' |
    awk '$2 > 150 && $3 < 90 && $4 < 90 { n++; sum += $1 } END { printf "%d %d\n", n ? 100 + sum / n : -1, n }'
}
steer() {  # steer X Y LOW HIGH: the pointer at X, Y of the screen; the ship must stand within LOW..HIGH
  local x n
  xdotool mousemove "$1" "$2"
  sleep 0.5
  read -r x n < <(ship)
  [ "$n" -ge 40 ] || fail "with the pointer at $1, $2, no ship was found ($n of its pixels)"
  [ "$x" -ge "$3" ] && [ "$x" -le "$4" ] || fail "with the pointer at $1, $2, the ship stands at $x, not within $3..$4"
  echo "$scratch_name: with the pointer at $1, $2, the ship stands at $x"
}

touch "$work/before"
start_game
# The full screen fills the screen (the window found first may be made again since: SDL
# makes a new one for its renderer).
size=
for _ in $(seq 1 100); do
  wid=$(xdotool search --onlyvisible --name "^Vantorix" 2>/dev/null | tail -n 1 || true)
  [ -n "$wid" ] && size=$(xwininfo -id "$wid" 2>/dev/null |
    awk '/^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print w "x" h }')
  [ "$size" = "${screen_w}x$screen_h" ] && break
  sleep 0.1
done
[ "$size" = "${screen_w}x$screen_h" ] || fail "the game's full screen is $size, not the screen's ${screen_w}x$screen_h"

# The intro: four seconds of black, then its first picture; Escape leads to the main menu,
# which fades in. The black comes first: until the game has shown a frame, its new window
# still shows what the screen showed before (the frame the window manager gave the window
# while it was not yet full screen).
black= shown=
for _ in $(seq 1 60); do
  picture "$work/intro.png"
  colours=$(identify -format '%k' "$work/intro.png")
  if [ "$colours" -eq 1 ]; then black=yes; elif [ -n "$black" ] && [ "$colours" -ge 16 ]; then shown=yes; break; fi
  sleep 0.2
done
[ -n "$shown" ] || fail "the intro showed no black and then a picture (black: ${black:-no})"
key Escape 2

# Into play: "Новая игра", easy, episode 1, mission 1, on from its opening, the level
# screen and "ready".
click 400 197
click 400 264
click 400 267
click 400 217 4.5
click 400 300 4
click 400 300 2
click 400 500 2.5
# The screen's corners: over the bars at the sides (16:9) or above and below (5:4).
steer 0 0 110 150
steer $((screen_w - 1)) $((screen_h - 1)) 735 775

key Escape
if [ "$screen_w" -eq 1920 ]; then
  click 400 354
else
  click 400 316 2
  # The score of the game left opens the records page's name entry first.
  xdotool type --delay 100 Desk
  key Return
  click 400 582 2
  click 400 397
fi
click 335 322 0
ended_well Orbanel 5
[ "$folder/game.INI" -nt "$work/before" ] || fail "game.INI was not written at the exit"
if [ "$screen_w" -ne 1920 ]; then grep -q '^n[0-9]*=Desk' "$folder/game.INI" || fail "game.INI holds no record of Desk"; fi
echo "$scratch_name: left with status 0, game.INI written"
