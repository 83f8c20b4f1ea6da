# Sourced by the scripts that drive a program in an X session:
#
#   . ScratchFolder.sh NAME
#
# gives fail MESSAGE (prints "NAME: MESSAGE", exits 1), a fresh folder in $work, and $pid, a
# program the script starts in the background; at exit the program is killed and the folder
# removed.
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
