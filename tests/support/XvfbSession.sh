#!/usr/bin/env bash
# Runs a command in a fresh X server of its own (Xvfb, one 800x600x24 screen), for the
# tests that drive a program in a real X session.
#
#   XvfbSession.sh NAME COMMAND [ARG...]
#
# Exits with COMMAND's status. xvfb-run -a can lose the race for a display number to another
# server starting at the same moment; that is tried again, a failed command is not (COMMAND
# has run once the server was up). NAME starts the lines it prints.
set -euo pipefail

if [ "${1:-}" = --inside ]; then
  touch "$2"
  shift 2
  exec "$@"
fi

[ $# -ge 2 ] || { echo "usage: XvfbSession.sh NAME COMMAND [ARG...]" >&2; exit 2; }
name=$1
shift
command -v xvfb-run >/dev/null || { echo "$name: xvfb-run is missing (scripts/setup installs it)" >&2; exit 1; }
marker=$(mktemp)
for attempt in 1 2 3; do
  rm -f "$marker"
  rc=0
  xvfb-run -a -s "-screen 0 800x600x24" "$(readlink -f "$0")" --inside "$marker" "$@" || rc=$?
  if [ -e "$marker" ]; then rm -f "$marker"; exit "$rc"; fi
  echo "$name: no X server came up (attempt $attempt)" >&2
  sleep 1
done
exit 1
