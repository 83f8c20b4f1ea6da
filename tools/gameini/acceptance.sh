#!/bin/sh
# The gameini checks: reading writes nothing; a save of a hand-written CP1251 file keeps
# every byte it did not change; a default file reads back to the values it was written
# with; a file that cannot be read, or is too large, is exit 1 and stays as it was.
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
"$bin" --save "$tmp/game.INI" >"$tmp/read" || fail "gameini --save on the hand-written file"
cmp "$data/game.INI" "$tmp/game.INI" || fail "the hand-written file changed"
grep -qx 'Table.n1=Иван' "$tmp/read" || fail "Cyrillic name not read as UTF-8"
grep -qx 'Table.n3=  Пётр ' "$tmp/read" || fail "quoted name"
grep -qx 'Table.s1=9000000000' "$tmp/read" || fail "64-bit score"
grep -qx 'Options.Channels=2' "$tmp/read" || fail "lower-case key"
grep -qx 'Keys.Primary=13' "$tmp/read" || fail "lower-case section"
[ "$(head -n 1 "$tmp/read")" = "Options.UDI=0" ] || fail "order of the values"
[ "$(tail -n 1 "$tmp/read")" = "eB.e=07010203000000000000000000000000000019" ] || fail "order of the values"
"$bin" "$tmp/game.INI" >"$tmp/read2" || fail "gameini on the hand-written file"
cmp "$tmp/read" "$tmp/read2" || fail "reading prints other values than --save"

"$bin" --new "$tmp/new.INI" || fail "gameini --new"
"$bin" "$tmp/new.INI" >"$tmp/new.read" || fail "gameini on the default file"
"$bin" "$tmp/none.INI" >"$tmp/none.read" || fail "gameini on a missing file"
[ ! -e "$tmp/none.INI" ] || fail "reading a missing file created it"
cmp "$tmp/new.read" "$tmp/none.read" || fail "the default file does not read as the defaults"

# Reading writes nothing: not random bytes, not a file with a bad value.
head -c 4096 /dev/urandom >"$tmp/noise.INI"
cp "$tmp/noise.INI" "$tmp/noise.orig"
"$bin" "$tmp/noise.INI" >/dev/null 2>&1
cmp "$tmp/noise.orig" "$tmp/noise.INI" || fail "reading random bytes rewrote them"
printf '[Options]\r\nBrightness=x\r\n' >"$tmp/bad.INI"
"$bin" "$tmp/bad.INI" >/dev/null 2>"$tmp/err"
[ $? -eq 1 ] || fail "a value that is not a number must exit 1"
grep -q "'x' is not a valid integer value" "$tmp/err" || fail "message for a value that is not a number"
[ "$(cat "$tmp/bad.INI")" = "$(printf '[Options]\r\nBrightness=x\r\n')" ] || fail "reading a bad value wrote"
"$bin" --save "$tmp/bad.INI" >/dev/null 2>&1
[ $? -eq 1 ] || fail "--save of a bad value must exit 1"
grep -q '^Brightness=50' "$tmp/bad.INI" || fail "--save did not save the default"

# Files it cannot take: exit 1, a message, nothing printed, nothing written.
mkdir "$tmp/folder.INI"
head -c 1048577 /dev/zero | tr '\0' '\n' >"$tmp/big.INI"
cp "$tmp/big.INI" "$tmp/big.orig"
for args in "$tmp/folder.INI" "--save $tmp/folder.INI" "$tmp/big.INI" "--save $tmp/big.INI"; do
  # shellcheck disable=SC2086
  "$bin" $args >"$tmp/out" 2>"$tmp/err"
  [ $? -eq 1 ] || fail "gameini $args must exit 1"
  [ ! -s "$tmp/out" ] || fail "gameini $args printed values"
  grep -q -e 'cannot be read (Is a directory)' -e 'larger than a settings file can be (1 MB)' "$tmp/err" ||
    fail "gameini $args: $(cat "$tmp/err")"
done
cmp "$tmp/big.orig" "$tmp/big.INI" || fail "a too large file was rewritten"
[ -d "$tmp/folder.INI" ] || fail "the folder was replaced"

for args in "" "--new" "--save" "a b" "--new a b" "--save a b" "-x" "--write a"; do
  # shellcheck disable=SC2086
  "$bin" $args >/dev/null 2>&1
  [ $? -eq 2 ] || fail "wrong usage '$args' must exit 2"
done
echo "gameini acceptance: ok"
