#!/bin/sh
# waypaths' arguments: --help gives the usage and writes nothing; an option it does not
# know is wrong usage (exit 2), never the name of a file to write; FILE gets the text.
#   usage.sh WAYPATHS
set -u
bin=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$bin" --help >out 2>err
[ $? -eq 0 ] || fail "--help must exit 0"
grep -q '^usage: waypaths' out || fail "--help prints no usage"
[ ! -s err ] || fail "--help wrote to standard error"
for args in "-h" "--out" "-" "a b"; do
  # shellcheck disable=SC2086
  "$bin" $args >out 2>err
  [ $? -eq 2 ] || fail "'$args' must exit 2"
  grep -q '^usage: waypaths' err || fail "'$args' prints no usage"
done
[ "$(ls)" = "err
out" ] || fail "a file was written: $(ls)"
"$bin" paths.txt || fail "waypaths FILE"
[ "$(head -c 1 paths.txt)" = "#" ] || fail "FILE holds no paths"
echo "waypaths usage: ok"
