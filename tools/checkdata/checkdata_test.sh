#!/usr/bin/env bash
# checkdata against data folders written by mkdata.
# Usage: checkdata_test.sh make|clean|broken WORKDIR MKDATA CHECKDATA DANPACK
#   make    mkdata WORKDIR/made/data (the folder the other two start from)
#   clean   the made folder checks clean, and a second mkdata writes the same bytes
#   broken  a copy with an archive and a music file gone, a picture with too few cells,
#           a music file that is no MP3 and one cut short gets each reported, and exit 1;
#           a folder that is not there is one line

set -euo pipefail
export LC_ALL=C
mode=$1
work=$2
mkdata=$(realpath "$3")
checkdata=$(realpath "$4")
danpack=$(realpath "$5")
made=$work/made/data

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs checkdata on $1 into $out and $rc.
check() {
  set +e
  out=$("$checkdata" "$1")
  rc=$?
  set -e
  printf '%s\n' "$out"
}

if [ "$mode" = make ]; then
  rm -rf "$work/made"
  "$mkdata" --quiet "$made"
  exit 0
fi
[ -d "$made" ] || fail "no data folder made at $made"
tmp=$(mktemp -d "$work/$mode.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

case $mode in
clean)
  check "$made"
  [ "$rc" = 0 ] || fail "checkdata exited $rc on a fresh data folder"
  [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "lines before the summary"
  printf '%s\n' "$out" | grep -Eq '^checked [1-9][0-9]* names, 0 missing, 0 problems$' || fail "summary"
  # A second run writes every file again, byte for byte.
  "$mkdata" --quiet "$tmp/data"
  (cd "$work/made" && find . -type f | sort) >"$tmp/files.a"
  (cd "$tmp" && find . -type f ! -name 'files.*' | sort) >"$tmp/files.b"
  cmp "$tmp/files.a" "$tmp/files.b" || fail "the two runs wrote different files"
  [ "$(wc -l <"$tmp/files.a")" -ge 16 ] || fail "too few files written"
  while read -r f; do
    cmp "$work/made/$f" "$tmp/$f" || fail "$f differs between two runs"
  done <"$tmp/files.a"
  ;;
broken)
  set +e
  "$checkdata" >/dev/null 2>&1; [ $? = 2 ] || fail "no argument: exit 2 wanted"
  "$checkdata" a b >/dev/null 2>&1; [ $? = 2 ] || fail "two arguments: exit 2 wanted"
  "$checkdata" "$tmp/nothere" >"$tmp/out" 2>"$tmp/err"; [ $? = 1 ] || fail "no folder: exit 1 wanted"
  [ ! -s "$tmp/out" ] && [ "$(cat "$tmp/err")" = "checkdata: no such folder: $tmp/nothere" ] ||
    fail "no folder: $(cat "$tmp/out" "$tmp/err" | head -n 3)"
  set -e
  cp -r "$made" "$tmp/data"
  d=$tmp/data
  rm "$d/graphic/fx.dan" "$d/music/boss.mp3"
  printf 'RIFF\0\0\0\0WAVEfmt ' >"$d/music/menu.mp3"
  # Cut short by a few frames: its headers still read well.
  head -c "$(($(stat -c %s "$d/music/main.mp3") - 3000))" "$d/music/main.mp3" >"$tmp/main.mp3"
  mv "$tmp/main.mp3" "$d/music/main.mp3"
  # Found whatever the case, as the game finds it: neither of these is a problem.
  mv "$d/sound/vc.tor" "$d/sound/VC.TOR"
  # data.dan again from the same pictures, asteroid1 with a gap after each cell (half its
  # cells, each of the right size) and ASTEROID2 under another case.
  "$mkdata" --quiet --preview "$tmp/bmp" splash cursor_image_v1_1 Player1fire_fx asteroid1 asteroid2
  cat >"$tmp/bmp/list.txt" <<'LIST'
splash data_splash.bmp key=none
cursor_image_v1_1 data_cursor_image_v1_1.bmp 32 32 key=#000000
Player1fire_fx data_Player1fire_fx.bmp 24 40 key=#000000
asteroid1 data_asteroid1.bmp 96 96 96 0 key=#000000
ASTEROID2 data_asteroid2.bmp 72 72 key=#000000
LIST
  "$danpack" "$tmp/bmp/list.txt" -o "$d/graphic/data.dan"
  check "$d"
  [ "$rc" = 1 ] || fail "checkdata exited $rc on a broken folder"
  # Every picture the manifest lists for fx.dan, each on its own line.
  manifest=$(dirname "$(realpath "$0")")/../../game/data/manifest.txt
  nfx=$(awk '/^\[/ { in_fx = ($0 ~ /^\[pictures graphic\\fx\.dan /); next }
             in_fx && NF && $1 !~ /^#/ { n++ } END { print n + 0 }' "$manifest")
  [ "$nfx" -ge 1 ] || fail "no fx.dan in the manifest"
  [ "$(printf '%s\n' "$out" | grep -c '^graphic/fx\.dan: .*: missing (no archive)$')" = "$nfx" ] ||
    fail "not every picture of the missing fx.dan is reported"
  printf '%s\n' "$out" | grep -qx 'graphic/data\.dan: asteroid1: 8 cells, 16 wanted' || fail "too few cells"
  printf '%s\n' "$out" | grep -qx 'music/boss\.mp3: missing' || fail "missing music"
  printf '%s\n' "$out" | grep -qx 'music/menu\.mp3: not a valid MPEG audio file' || fail "bad music"
  printf '%s\n' "$out" | grep -Eqx 'music/main\.mp3: decodes to [0-9.]+ s, [0-9.]+ s made' || fail "music cut short"
  [ "$(printf '%s\n' "$out" | grep -c -e '^sound' -e 'asteroid2' -e '^graphic/data\.dan: [^a]')" = 0 ] ||
    fail "a name found under another case is reported"
  printf '%s\n' "$out" | grep -Eqx "checked [0-9]+ names, $((nfx + 1)) missing, 3 problems" || fail "summary"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
