#!/usr/bin/env bash
# Runs one case of the fault run (FaultCases.txt): breaks a copy of the data folder or the
# settings file as the case says, drives the game by the scripted runner through the run
# the case names, and checks what it said, where it went and what it left. A case whose
# game ends its start-up is also run as the real Orbanel on the SDL offscreen driver,
# which must end with status 1, the same message and the settings file untouched; so is a
# case whose game says on standard error what it cannot take, which must say it and is
# then stopped. Neither program may wait for good (on a named pipe, say): the runner has
# four minutes, the real program one.
#
#   RunFaultCase.sh NAME TABLE RUNNER ORBANEL GAMEINI DATA WORKDIR
set -euo pipefail
export LC_ALL=C
name=$1 table=$2 runner=$3 orbanel=$4 gameini=$5 data=$6 work=$7
# shellcheck source=tests/support/RunUntilSaid.sh
. "$(dirname "$(readlink -f "$0")")/../support/RunUntilSaid.sh"

row=$(awk -F'|' -v n="$name" '!/^#/ { k = $1; gsub(/^[ \t]+|[ \t]+$/, "", k); if (k == n) { print; exit } }' "$table")
[ -n "$row" ] || { echo "no case $name in $table"; exit 2; }
field() { awk -F'|' -v i="$1" '{ f = $i; gsub(/^[ \t]+|[ \t]+$/, "", f); print f }' <<<"$row"; }
fault=$(field 2) run=$(field 3) says=$(field 4) after=$(field 5)
fail() { echo "$name: $*"; exit 1; }

rm -rf "$work" && mkdir -p "$work" && cd "$work"

# The data folder: links to every file, the broken one a real file (or none).
cp -rs "$(cd "$data" && pwd)" data
read -r kind arg rest <<<"$fault"
case $kind in
  missing) rm "data/$arg" ;;
  pipe) rm "data/$arg" && mkfifo "data/$arg" ;;
  cut)
    rm "data/$arg"
    size=$(stat -c %s "$data/$arg")
    head -c $((size / 2)) "$data/$arg" >"data/$arg" ;;
esac

# The settings file: a default one, changed as the case says.
junk() { head -c "$((1000 + $1))" "$data/Fonts/Ffxterm.ttf" | tail -c "$1"; }
ini=(--ini game.INI)
"$gameini" --new game.INI
case $kind in
  ini-none) rm game.INI; ini=(--no-ini) ;;
  ini-cut) head -c "$(($(stat -c %s game.INI) / 2))" game.INI >half && mv half game.INI ;;
  ini-folder) rm game.INI && mkdir game.INI ;;
  ini-pipe) rm game.INI && mkfifo game.INI ;;
  ini-huge) head -c $((1024 * 1024)) /dev/zero | tr '\0' ';' >>game.INI ;;
  ini-junk) junk 2000 >game.INI ;;
  ini-junk-value|ini-set|ini-drop|ini-drop-section)
    if [ "$kind" = ini-junk-value ]; then
      set -- "$arg=$(junk 300 | tr -d '\0\r\n')"
    else
      read -ra changes <<<"$arg $rest"
      set -- "${changes[@]}"
    fi
    for change in "$@"; do
      section=${change%%.*} key=${change#*.}
      value=
      case $kind in ini-set|ini-junk-value) value=${key#*=} key=${key%%=*} ;; esac
      # The game writes its lines ended by CR LF.
      awk -v k="$kind" -v s="$section" -v key="$key" -v v="$value" '
        { line = $0; sub(/\r$/, "", line) }
        line ~ /^\[/ { here = (line == "[" s "]") }
        k == "ini-drop-section" && here { next }
        here && index(line, key "=") == 1 { if (k == "ini-drop") next; printf "%s=%s\r\n", key, v; next }
        { print }' game.INI >changed
      mv changed game.INI
    done ;;
esac
[ -e game.INI ] && cp -r game.INI started.INI

# The script: the run, what was said, then the case's own checks.
read -r how text <<<"$says"
count=1
[ "$how" = boxes ] && read -r count text <<<"$text"
{
  case $run in
    ends) ;;
    menu) printf 'wait 16500\nexpect within 1500 screen mainmenu\nquit\n' ;;
    play|boss)
      [ "$run" = play ] && echo "goto 1 1" || echo "goto 1 10"
      printf 'expect screen game\nautopilot god\nwait 6000\nexpect screen game\nautopilot off\nkey ESCAPE\n'
      printf 'expect screen pause\nquit\n' ;;
    *) fail "no run $run" ;;
  esac
  if [ "$how" = box ] || [ "$how" = boxes ]; then
    printf 'expect messages %s\nexpect message %s\n' "$count" "$text"
  else
    echo "expect messages 0"
  fi
  [ "$run" = ends ] && echo "expect ini-kept"
  tr ';' '\n' <<<"$after" | sed 's/^ *//'
} >script.txt

status=0
timeout 240 "$runner" script.txt --data data "${ini[@]}" >out.txt 2>err.txt || status=$?
cat out.txt err.txt
[ $status -ne 124 ] || fail "the runner did not end within four minutes"
if [ "$run" = ends ]; then
  [ $status -eq 2 ] || fail "the runner's exit was $status, not 2 (a game that did not start)"
  grep -q "the game did not start" err.txt || fail "the game was to end its start-up"
else
  [ $status -eq 0 ] || fail "the runner's exit was $status, not 0"
fi
grep -qE '^[1-9][0-9]* passed, 0 failed$' out.txt || fail "not every check passed"
if [ "$how" = stderr ]; then
  grep -qF -- "$text" err.txt || fail "no \"$text\" on standard error"
  [ "$(grep -cF -- "$text" err.txt)" -eq 1 ] || fail "\"$text\" said more than once"
fi

# The real program, where its start-up ends or it says what it cannot take.
if [ "$run" = ends ] || [ "$how" = stderr ]; then
  mkdir prog
  ln "$orbanel" prog/Orbanel 2>/dev/null || cp "$orbanel" prog/Orbanel
  ln -s ../data prog/data
  cp -r started.INI prog/game.INI
  export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
  unset DISPLAY WAYLAND_DISPLAY  # its message boxes would find the caller's desktop
  status=0
  if [ "$run" = ends ]; then
    (cd prog && timeout 60 ./Orbanel) >real.txt 2>&1 || status=$?
    [ $status -eq 1 ] || fail "Orbanel's exit was $status, not 1"
  else
    # It plays on: stopped once it has said it.
    run_until_said prog real.txt "$text" ./Orbanel || true
  fi
  cat real.txt
  grep -qF -- "$text" real.txt || fail "Orbanel did not say \"$text\""
  if [ -f started.INI ]; then
    cmp -s started.INI prog/game.INI || fail "Orbanel changed game.INI"
  else
    [ "$(stat -c %F started.INI)" = "$(stat -c %F prog/game.INI)" ] || fail "Orbanel put a file in place of game.INI"
  fi
fi
echo "$name: passed"
