#!/usr/bin/env bash
# Runs a command in a fresh X server of its own (Xvfb, one screen, 800x600x24 unless asked
# otherwise), for the tests that drive a program in a real X session.
#
#   XvfbSession.sh [--screen WIDTHxHEIGHT] [--wm] NAME COMMAND [ARG...]
#
# --wm starts a window manager (openbox, with its stock settings) in that server before
# COMMAND and stops it after, as on a desktop: it frames the windows, gives them the focus
# and makes a full screen window as big as the screen. It only ever runs on the session's
# own server.
#
# Exits with COMMAND's status. xvfb-run -a can lose the race for a display number to another
# server starting at the same moment; that is tried again, a failed command is not (COMMAND
# has run once the server was up). NAME starts the lines it prints. The server does not reset
# when its last client leaves (-noreset): a command that closes its connection and opens
# another would be refused while the server resets ("x11 not available").
set -euo pipefail

if [ "${1:-}" = --inside ]; then
  touch "$2"
  name=$3 wm=$4
  shift 4
  [ "$wm" = yes ] || exec "$@"
  log=$(mktemp)
  openbox --config-file /etc/xdg/openbox/rc.xml --sm-disable >"$log" 2>&1 &
  wm_pid=$!
  stop_wm() {
    kill "$wm_pid" 2>/dev/null || true
    wait "$wm_pid" 2>/dev/null || true
    rm -f "$log"
  }
  trap stop_wm EXIT
  # The manager is up once it names its check window on the root.
  up=
  for _ in $(seq 1 100); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then up=yes; break; fi
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$up" ] || { echo "$name: the window manager did not start: $(cat "$log")" >&2; exit 1; }
  rc=0
  "$@" || rc=$?
  exit "$rc"
fi

screen=800x600 wm=no
while [ $# -gt 0 ]; do
  case "$1" in
    --screen) screen=${2:-}; shift 2 ;;
    --wm) wm=yes; shift ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] && [[ $screen =~ ^[0-9]+x[0-9]+$ ]] ||
  { echo "usage: XvfbSession.sh [--screen WIDTHxHEIGHT] [--wm] NAME COMMAND [ARG...]" >&2; exit 2; }
name=$1
shift
command -v xvfb-run >/dev/null || { echo "$name: xvfb-run is missing (scripts/setup installs it)" >&2; exit 1; }
if [ "$wm" = yes ]; then
  for tool in openbox xprop; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
  done
fi
marker=$(mktemp)
for attempt in 1 2 3; do
  rm -f "$marker"
  rc=0
  xvfb-run -a -s "-screen 0 ${screen}x24 -noreset" "$(readlink -f "$0")" --inside "$marker" "$name" "$wm" "$@" || rc=$?
  if [ -e "$marker" ]; then rm -f "$marker"; exit "$rc"; fi
  echo "$name: no X server came up (attempt $attempt)" >&2
  sleep 1
done
exit 1
