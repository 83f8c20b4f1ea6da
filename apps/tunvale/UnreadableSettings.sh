#!/usr/bin/env bash
# Tunvale itself on SDL's offscreen driver, with a settings file that cannot be read: a
# named pipe in its place (which nobody writes) and a folder. It must say so at once (where
# no box can be shown, the box's text goes to standard error) and leave the thing as it
# was; it is stopped once it has said it. It may not wait on the pipe. (The box itself, in a
# real X server, is the acceptance script's.)
#
#   UnreadableSettings.sh TUNVALE
set -euo pipefail
tunvale=$1
here=$(dirname "$(readlink -f "$0")")
# shellcheck source=tests/support/ScratchFolder.sh
. "$here/../../tests/support/ScratchFolder.sh" UnreadableSettings
# shellcheck source=tests/support/RunUntilSaid.sh
. "$here/../../tests/support/RunUntilSaid.sh"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software
# No desktop either: SDL's message box would find the caller's (DISPLAY) and wait there.
unset DISPLAY WAYLAND_DISPLAY

for case in "mkfifo:fifo:(a named pipe, not a file)" "mkdir:directory:(Is a directory)"; do
  IFS=: read -r make kind why <<<"$case"
  folder=$work/$make
  mkdir "$folder"
  # A copy: the program's folder is the one its executable really lies in.
  cp "$tunvale" "$folder/Tunvale"
  "$make" "$folder/game.INI"
  says="Файл \"$folder/game.INI\" не удалось прочитать $why"
  run_until_said "$folder" "$folder/out.txt" "$says" ./Tunvale || fail "$kind: not said: $(cat "$folder/out.txt")"
  [ "$(stat -c %F "$folder/game.INI")" = "$kind" ] || fail "$kind: game.INI is now a $(stat -c %F "$folder/game.INI")"
  echo "$kind: said and left alone"
done
