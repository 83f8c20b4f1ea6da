#!/usr/bin/env bash
# Tunvale in a real X server (Xvfb), driven by xdotool as a user would drive it.
#
#   Acceptance.sh TUNVALE TITLE_JPG SCREENS_DIR
#
# A copy of TUNVALE (a copy: the program's folder comes from the executable's real path)
# goes into a fresh folder with a "game.INI", a stub "Orbanel" and the title picture.
#   1. The first tab is shot, and must look the same after the window was unmapped and
#      mapped again, and after another window covered it and went. Every tab is opened
#      and shot, the controls tab's key capture takes four keys (shot half way), and "save
#      and start" ends the program: the file must hold the four codes with every line the
#      dialog does not own kept byte for byte, and the stub must have run in that folder
#      with no arguments.
#   2. A second run opens the exit prompt (shot) and leaves without saving: the file stays
#      as it was and the game is not started.
#   3. Over a settings file that cannot be read (a named pipe), a box says so first: it must
#      lie within the 800 x 600 screen, Return answers it, the dialog then opens, and once
#      it is left without saving the pipe is still there.
# The screenshots go into SCREENS_DIR; none may be blank. Exits 0 when all holds.
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  [ $# -eq 3 ] || { echo "usage: Acceptance.sh TUNVALE TITLE_JPG SCREENS_DIR" >&2; exit 2; }
  for tool in xdotool xmessage import identify compare; do
    command -v "$tool" >/dev/null || { echo "Acceptance: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
  done
  exec "$(dirname "$(readlink -f "$0")")/../../tests/support/XvfbSession.sh" Acceptance "$(readlink -f "$0")" --inside "$@"
fi

shift
tunvale=$1 title=$2 screens=$3
support=$(dirname "$(readlink -f "$0")")/../../tests/support

# shellcheck source=tests/support/ScratchFolder.sh
. "$support/ScratchFolder.sh" Acceptance

folder=$work/game
mkdir -p "$folder/data/graphic" "$screens"
rm -f "$screens"/*.png
cp "$tunvale" "$folder/Tunvale"
if [ -f "$title" ]; then cp "$title" "$folder/data/graphic/title.jpg"; fi
# The stub game: says where it ran and with how many arguments.
cat >"$folder/Orbanel" <<'EOF'
#!/bin/sh
{ pwd -P; echo "$#"; } > ran.txt
EOF
chmod +x "$folder/Orbanel"
# A settings file as the game leaves it, and more: CRLF and LF line ends, comments, a
# record name in code page 1251, keys and sections nobody knows, a section whose key names
# the dialog's, and a last line without an end.
printf '%b' \
  '; settings\r\n[Options]\r\nUDI=0\r\nFPS=1\r\nBrightness=64\r\nSoundFxLevel=3\r\nMusicLevel=9\r\n' \
  'RadioVoxLevel=5\r\nChannels=2\r\nSplinters=1\r\nRocketSmoke=0\r\nControls=2\r\nBumpiness=0\r\n' \
  'Volume=11\r\n\r\n[Keys]\r\nLeft=37\r\nRight=39\r\nPrimary=17\r\nSecondary=32\r\nJump=74\r\n\r\n' \
  '[User]\r\nStatus=4\r\n[Table]\r\nn1=\xC6\xEE\xF0\xE0\r\ns1=1234567\r\n[Mods]\r\nLeft=1\r\n' \
  '# kept as it is\n[eB]\r\ne=07010000000000000000000000000000000000' >"$folder/game.INI"
before=$work/before.INI
cp "$folder/game.INI" "$before"

# The lines of a settings file that the dialog does not own: everything but the eleven
# keys of [Options] and the four of [Keys] (names in any case).
not_owned() {
  awk '
    { line = $0; sub(/\r$/, "", line) }
    line ~ /^\[/ { section = tolower(line) }
    {
      key = tolower(line); sub(/=.*/, "", key); gsub(/^[ \t]+|[ \t]+$/, "", key)
      if (section == "[options]" && key ~ /^(udi|fps|rocketsmoke|brightness|soundfxlevel|musiclevel|radiovoxlevel|channels|splinters|controls|bumpiness)$/) next
      if (section == "[keys]" && key ~ /^(left|right|primary|secondary)$/) next
      print
    }' "$1"
}
key_value() {  # key_value FILE KEY: the value of KEY in [Keys]
  awk -v want="$2" '
    { line = $0; sub(/\r$/, "", line) }
    line ~ /^\[/ { section = tolower(line); next }
    section == "[keys]" && index(line, want "=") == 1 { print substr(line, length(want) + 2); exit }' "$1"
}

# Screenshots wait until the screen stops changing, then must show more than a fill.
shot() {
  local name=$1 target=$2 last="" now
  for _ in $(seq 1 50); do
    now=$(import -window "$target" -depth 8 rgb:- 2>/dev/null | md5sum)
    [ "$now" = "$last" ] && break
    last=$now
    sleep 0.2
  done
  import -window "$target" "$screens/$name.png"
  local colours
  colours=$(identify -format '%k' "$screens/$name.png")
  [ "$colours" -ge 16 ] || fail "$name.png looks blank ($colours colours)"
}
click() {  # click X Y: in the dialog's client area
  xdotool mousemove --window "$wid" "$1" "$2" click 1
  sleep 0.3
}
key() {
  xdotool key --clearmodifiers "$1"
  sleep 0.3
}
launch() {
  (cd "$work" && exec "$folder/Tunvale") &
  pid=$!
}
dialog() {  # waits for the dialog's window, and gives it the focus
  wid=
  for _ in $(seq 1 100); do
    for w in $(xdotool search --onlyvisible --class Tunvale 2>/dev/null || true); do
      case "$(xdotool getwindowname "$w")" in "Ванторикс"*) wid=$w ;; esac
    done
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || fail "Tunvale ended before its window showed"
    sleep 0.1
  done
  [ -n "$wid" ] || fail "no dialog window"
  xdotool windowfocus --sync "$wid"
}
start() {
  launch
  dialog
}
leave_unsaved() {  # leave_unsaved [SHOT]: "Выход", then "do not save" in the exit prompt
  local prompt=""
  click "${exit_button[@]}"
  for _ in $(seq 1 50); do
    prompt=$(xdotool search --onlyvisible --class Tunvale 2>/dev/null | grep -vx "$wid" | head -n 1 || true)
    [ -n "$prompt" ] && break
    sleep 0.1
  done
  [ -n "$prompt" ] || fail "no exit prompt"
  if [ -n "${1:-}" ]; then shot "$1" root; fi
  xdotool mousemove --window "$prompt" 238 48 click 1
  ended_well Tunvale 10
}

# Where things are in the dialog (client coordinates, from its layout): the tabs along the
# top, the controls tab's "choose the keys" button, the two buttons at the bottom, and the
# prompt's "do not save".
tabs_y=10
tab_x=(30 100 150 210)
keys_button=(95 107)
save_button=(133 426)
exit_button=(395 426)

# --- 1: the tabs, the key capture, save and start
start
shot tab1-main "$wid"
# Unmapped and mapped again (a workspace switched away and back, a minimise and restore),
# and covered by another window that then goes, the dialog shows its controls again
# within a second.
same_as_shown() {  # same_as_shown WHAT
  sleep 1
  import -window "$wid" "$work/again.png"
  local differ
  differ=$(compare -metric AE "$screens/tab1-main.png" "$work/again.png" null: 2>&1 || true)
  [ "$differ" = 0 ] || fail "$1, the dialog does not show itself again ($differ pixels differ)"
}
xdotool windowunmap --sync "$wid"
sleep 0.5
xdotool windowmap --sync "$wid"
same_as_shown "mapped again"
xmessage -title cover -geometry 300x100+100+150 "Сообщение" &
cover=$!
sleep 1
kill "$cover"
wait "$cover" 2>/dev/null || true
same_as_shown "uncovered"
xdotool windowfocus --sync "$wid"
click "${tab_x[1]}" "$tabs_y"
shot tab2-graphics "$wid"
click "${tab_x[2]}" "$tabs_y"
shot tab3-sound "$wid"
click "${tab_x[3]}" "$tabs_y"
shot tab4-controls "$wid"
click "${keys_button[@]}"
key a
key d
shot capture "$wid"
key Control_L
key x
click "${save_button[@]}"
ended_well Tunvale 10

for _ in $(seq 1 50); do [ -s "$folder/ran.txt" ] && break; sleep 0.1; done
[ -s "$folder/ran.txt" ] || fail "the game was not started"
ran=$(cat "$folder/ran.txt")
expected=$(printf '%s\n0' "$(cd "$folder" && pwd -P)")
[ "$ran" = "$expected" ] || fail "the game ran as \"$ran\", not in $folder with no arguments"

for pair in Left:65 Right:68 Primary:17 Secondary:88; do
  got=$(key_value "$folder/game.INI" "${pair%%:*}")
  [ "$got" = "${pair#*:}" ] || fail "Keys ${pair%%:*} is \"$got\", not ${pair#*:}"
done
cmp -s <(not_owned "$before") <(not_owned "$folder/game.INI") ||
  fail "lines the dialog does not own changed: $(diff <(not_owned "$before" | od -c) <(not_owned "$folder/game.INI" | od -c) | head -n 20)"

# --- 2: the exit prompt, leaving without saving
rm -f "$folder/ran.txt"
saved=$work/saved.INI
cp "$folder/game.INI" "$saved"
start
click "${tab_x[1]}" "$tabs_y"
click 255 115  # "Дым от ракет": a change that must not reach the file
leave_unsaved prompt
cmp -s "$saved" "$folder/game.INI" || fail "leaving without saving changed game.INI"
[ ! -e "$folder/ran.txt" ] || fail "leaving started the game"

# --- 3: a settings file that cannot be read
rm "$folder/game.INI"
mkfifo "$folder/game.INI"
launch
box=$("$support/AnswerBox.sh" "Vantorix Setup programm" Return) || fail "no box said that game.INI cannot be read"
read -r x y width height <<<"$box"
[ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + width)) -le 800 ] && [ $((y + height)) -le 600 ] ||
  fail "the box ($width x $height at $x, $y) does not fit the 800 x 600 screen"
dialog
leave_unsaved
[ -p "$folder/game.INI" ] || fail "game.INI is no longer the named pipe"
[ ! -e "$folder/ran.txt" ] || fail "leaving started the game"

echo "Acceptance: passed; screenshots in $screens"
