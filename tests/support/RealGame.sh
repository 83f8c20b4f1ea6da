# Sourced by the scripts that drive the real game in an X session, after ScratchFolder.sh:
#
#   . RealGame.sh ORBANEL DATA INI
#
# makes the game's folder, $folder ($work/game): a copy of ORBANEL (a copy: the program's
# folder comes from the executable's real path) with its music libraries and DATA linked
# beside it, and INI as its game.INI. It gives
#   start_game         starts the game there in the background ($pid) and waits for its
#                      window ($wid);
#   click X Y [SETTLE] the left button at X, Y of the game's 800 x 600 picture, wherever the
#                      full screen shows it on the X server's screen, then SETTLE seconds
#                      (default 0.8);
#   key NAME [SETTLE]  a key, then SETTLE seconds;
#   on_screen X Y      where the picture's pixel X, Y lies on the screen ("X Y").
game_orbanel=$(readlink -f "$1")
folder=$work/game
mkdir -p "$folder"
cp "$game_orbanel" "$folder/Orbanel"
for lib in bass.dll basswma.dll; do
  [ -e "$(dirname "$game_orbanel")/$lib" ] && ln -s "$(dirname "$game_orbanel")/$lib" "$folder/$lib"
done
ln -s "$(cd "$2" && pwd)" "$folder/data"
cp "$3" "$folder/game.INI"

# The screen's size, and the picture on it: scaled to fill it with its aspect kept, centred.
read -r screen_w screen_h < <(xwininfo -root | awk '/^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print w, h }')
on_screen() {
  awk -v sw="$screen_w" -v sh="$screen_h" -v x="$1" -v y="$2" 'BEGIN {
    w = sw; h = sh
    if (sw * 600 > sh * 800) w = int((sh * 800 + 300) / 600); else if (sh * 800 > sw * 600) h = int((sw * 600 + 400) / 800)
    printf "%d %d\n", int((sw - w) / 2) + int((x + 0.5) * w / 800), int((sh - h) / 2) + int((y + 0.5) * h / 600) }'
}

start_game() {
  (cd "$work" && SDL_AUDIODRIVER=dummy exec "$folder/Orbanel") &
  pid=$!
  wid=
  for _ in $(seq 1 100); do
    wid=$(xdotool search --onlyvisible --name "Vantorix" 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || fail "Orbanel ended before its window showed"
    sleep 0.1
  done
  [ -n "$wid" ] || fail "no game window"
}
click() {
  # shellcheck disable=SC2046
  xdotool mousemove $(on_screen "$1" "$2")
  sleep 0.15
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
  sleep "${3:-0.8}"
}
key() {
  xdotool key "$1"
  sleep "${2:-0.8}"
}
