#!/bin/sh
# Runs a program in an X server of its own (Xvfb): InXvfb.sh PROGRAM [ARGUMENTS...]
#
# The server does not reset when its last client leaves (-noreset): the tests open and close
# their connection once per case, and a connection asked for while the server resets is
# refused ("x11 not available"). xvfb-run -a can lose the race for a display number to a
# server that another program starts at the same moment: that is tried again; a failure of
# the program is not.
marker=$(mktemp)
for attempt in 1 2 3; do
  rm -f "$marker"
  rc=0
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" sh -c 'touch "$0" && exec "$@"' "$marker" "$@" || rc=$?
  if [ -e "$marker" ]; then
    rm -f "$marker"
    exit "$rc"
  fi
  echo "InXvfb: no X server came up (attempt $attempt)" >&2
  sleep 1
done
exit 1
