#!/bin/sh
# The gameini checks: a hand-written CP1251 file keeps every byte it did not change, and a
# default file reads back to the values it was written with.
#   acceptance.sh GAMEINI TESTDATA
set -u
bin=$1
data=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cp "$data/game.INI" "$tmp/game.INI"
"$bin" "$tmp/game.INI" >"$tmp/read" || fail "gameini on the hand-written file"
cmp "$data/game.INI" "$tmp/game.INI" || fail "the hand-written file changed"
grep -qx 'Table.n1=Иван' "$tmp/read" || fail "Cyrillic name not read as UTF-8"
grep -qx 'Table.n3=  Пётр ' "$tmp/read" || fail "quoted name"
grep -qx 'Table.s1=9000000000' "$tmp/read" || fail "64-bit score"
grep -qx 'Options.Channels=2' "$tmp/read" || fail "lower-case key"
grep -qx 'Keys.Primary=13' "$tmp/read" || fail "lower-case section"
[ "$(head -n 1 "$tmp/read")" = "Options.UDI=0" ] || fail "order of the values"
[ "$(tail -n 1 "$tmp/read")" = "eB.e=07010203000000000000000000000000000019" ] || fail "order of the values"

"$bin" --new "$tmp/new.INI" || fail "gameini --new"
"$bin" "$tmp/new.INI" >"$tmp/new.read" || fail "gameini on the default file"
"$bin" "$tmp/none.INI" >"$tmp/none.read" || fail "gameini on a missing file"
cmp "$tmp/new.read" "$tmp/none.read" || fail "the default file does not read as the defaults"
"$bin" "$tmp/new.INI" >"$tmp/new.read2" || fail "gameini on the default file, again"
cmp "$tmp/new.read" "$tmp/new.read2" || fail "a second load reads other values"

printf '[Options]\r\nBrightness=x\r\n' >"$tmp/bad.INI"
"$bin" "$tmp/bad.INI" >/dev/null 2>"$tmp/err"
[ $? -eq 1 ] || fail "a value that is not a number must exit 1"
grep -q "'x' is not a valid integer value" "$tmp/err" || fail "message for a value that is not a number"

for args in "" "--new" "a b" "--new a b" "-x"; do
  # shellcheck disable=SC2086
  "$bin" $args >/dev/null 2>&1
  [ $? -eq 2 ] || fail "wrong usage '$args' must exit 2"
done
echo "gameini acceptance: ok"
