# Sourced by the scripts that drive a program in an X session:
#
#   . ScratchFolder.sh NAME
#
# gives fail MESSAGE (prints "NAME: MESSAGE", exits 1), a fresh folder in $work, and $pid, a
# program the script starts in the background; at exit the program is killed and the folder
# removed. ended_well PROGRAM SECONDS waits that long at most for the program to end by
# itself, which must be with status 0.
scratch_name=$1

fail() {
  echo "$scratch_name: $*" >&2
  exit 1
}

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
ended_well() {
  local rc=0
  for _ in $(seq 1 $(($2 * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "$1 did not end within $2 s"
  wait "$pid" || rc=$?
  pid=
  [ "$rc" -eq 0 ] || fail "$1 ended with $rc"
}
