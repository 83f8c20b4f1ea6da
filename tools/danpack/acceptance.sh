#!/usr/bin/env bash
# The picture-archive tools against pictures written by another program (ImageMagick) and
# against an archive made byte by byte from the documented layout.
# Usage: acceptance.sh pack|draw|handmade|errors DANPACK DANDUMP DANDRAW
#   pack      danpack then dandump lists every manifest line
#   draw      dandraw gives back each cell's pixels at RGB565 precision, keyed ones black
#   handmade  a hand-made archive, a JPEG picture in it, loads, dumps and draws
#   errors    bad input: exit 1 and the message on stderr; wrong usage: exit 2
set -euo pipefail
export LC_ALL=C
mode=$1
danpack=$(realpath "$2")
dandump=$(realpath "$3")
dandraw=$(realpath "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Pictures and a manifest in its own folder (paths are relative to it).
make_pictures() {
  mkdir -p art lists
  convert -size 64x32 gradient:red-blue -fill '#FF00FF' -draw 'rectangle 4,4,9,9' \
    -fill '#00FF00' -draw 'rectangle 40,20,47,27' -type TrueColor BMP3:art/ship.bmp
  convert -size 37x13 gradient:yellow-black -swirl 60 -colors 16 -type Palette BMP3:art/pal.bmp
  convert -size 50x20 gradient:white-navy -colors 200 -type Palette BMP3:art/pal8.bmp
  printf '%s\n' \
    '# name  file  [pattern [skip]]  [key]' \
    'ship ../art/ship.bmp 16 16 key=#FF00FF' \
    'Щит ../art/pal.bmp 10 10 2 2 key=none' \
    '' \
    'whole ../art/pal8.bmp' \
    'tall ../art/pal8.bmp 0 10 key=#00ff00' \
    'strip ../art/ship.bmp 8 32 0 0 key=#000080' >lists/pictures.txt
}

# Bytes of a picture (or of a crop of it) as "R G B" lines.
pixels() {  # pixels FILE [CROP]
  local crop=()
  [ $# -gt 1 ] && crop=(-crop "$2" +repage)
  convert "$1" "${crop[@]}" -depth 8 rgb:- | od -An -v -tu1 | tr -s ' ' '\n' | grep -v '^$' | paste - - -
}

case $mode in
pack)
  make_pictures
  "$danpack" lists/pictures.txt -o pictures.dan
  "$dandump" pictures.dan >dump.txt
  printf '%s\n' \
    'ship 64x32 cells=8 pattern=16x16 key=#FF00FF' \
    'Щит 37x13 cells=3 pattern=10x10 key=none' \
    'whole 50x20 cells=1 pattern=0x0 key=none' \
    'tall 50x20 cells=2 pattern=0x10 key=#00FF00' \
    'strip 64x32 cells=8 pattern=8x32 key=#000080' >want.txt
  diff -u want.txt dump.txt || fail "dandump does not list the manifest"
  # Sizes as ImageMagick reads them.
  for p in ship pal pal8; do
    size=$(identify -format '%wx%h' "art/$p.bmp")
    grep -q " $size " dump.txt || fail "$p.bmp is $size, not in the dump"
  done
  echo "danpack/dandump: 5 manifest lines listed"
  ;;
draw)
  make_pictures
  "$danpack" lists/pictures.txt -o pictures.dan
  checked=0
  check() {  # check NAME CELL CROP KEY(R G B or none)
    "$dandraw" pictures.dan "$1" "$2" out.bmp
    [ "$(identify -format '%wx%h' out.bmp)" = "${3%%+*}" ] || fail "$1 cell $2 has the wrong size"
    paste <(pixels "$4" "$3") <(pixels out.bmp) | awk -v key="$5" -v what="$1 cell $2" '
      {
        keyed = key != "none" && ($1 " " $2 " " $3) == key
        if (keyed) { if ($4 || $5 || $6) { print what ": keyed pixel " NR - 1 " drawn"; bad = 1 } }
        else if (int($1 / 8) != int($4 / 8) || int($2 / 4) != int($5 / 4) || int($3 / 8) != int($6 / 8)) {
          print what ": pixel " NR - 1 " is " $4 " " $5 " " $6 ", want " $1 " " $2 " " $3; bad = 1
        }
      }
      END { exit bad }' || fail "dandraw $1 $2"
    checked=$((checked + 1))
  }
  for c in 0 1 2 3 4 5 6 7; do
    check ship "$c" "16x16+$((c % 4 * 16))+$((c / 4 * 16))" art/ship.bmp "255 0 255"
  done
  for c in 0 1 2; do check Щит "$c" "10x10+$((c * 12))+0" art/pal.bmp none; done
  check whole 0 "50x20+0+0" art/pal8.bmp none
  check TALL 1 "50x10+0+10" art/pal8.bmp "0 255 0"
  check strip 5 "8x32+40+0" art/ship.bmp "0 0 128"
  echo "dandraw: $checked cells give back their pixels"
  ;;
handmade)
  u8() { printf "\\x$(printf %02x "$1")"; }
  le16() { u8 $(($1 & 255)); u8 $((($1 >> 8) & 255)); }
  le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
  str() { u8 ${#1}; printf '%s' "$1"; }
  # "TDIB", then a 4 x 2, 24-bit device-independent bitmap: top row red, red, fuchsia,
  # green; bottom row blue, white, green, black (stored bottom row first, B G R).
  dib() {
    str TDIB
    le32 40; le32 4; le32 2; le16 1; le16 24; le32 0; le32 24; le32 0; le32 0; le32 0; le32 0
    printf '\xff\x00\x00\xff\xff\xff\x00\xff\x00\x00\x00\x00'
    printf '\x00\x00\xff\x00\x00\xff\xff\x00\xff\x00\xff\x00'
  }
  dib >dib.bin
  # "TJPEGImage", then the file's length and the file: 16 x 8 of red, by ImageMagick.
  convert -size 16x8 xc:red -quality 100 photo.jpg
  { str TJPEGImage; le32 "$(stat -c %s photo.jpg)"; cat photo.jpg; } >jpeg.bin
  picture() { str Picture.Data; u8 10; le32 "$(stat -c %s "${1:-dib.bin}")"; cat "${1:-dib.bin}"; }
  {
    printf 'TPF0'; str TPictureCollectionComponent; str ''
    str List; u8 14
    u8 1                                   # item: svList
    str Name; u8 6; str Hand
    picture
    str PatternHeight; u8 2; u8 2          # svInt8
    str PatternWidth; u8 2; u8 2
    str Transparent; u8 9                  # svTrue
    str TransparentColor; u8 7; str clFuchsia
    u8 0
    u8 2; u8 1; u8 1                       # an index before the item
    str Name; u8 12; le32 5; printf 'Plain'  # svLongString
    picture
    str PatternWidth; u8 3; le16 1         # svInt16
    str PatternHeight; u8 4; le32 1        # svInt32
    str SkipWidth; u8 2; u8 1
    str Transparent; u8 8                  # svFalse
    str TransparentColor; u8 4; le32 $((0x123456))
    u8 0
    u8 1
    str Name; u8 6; str Photo
    picture jpeg.bin
    u8 0
    u8 0                                   # end of the collection
    u8 0; u8 0                             # end of the root's properties and children
  } >stream.bin
  {
    printf '\xff'; le16 10; printf 'TPICTURECOLLECTIONCOMPONENT\0'; le16 $((0x1030))
    le32 "$(stat -c %s stream.bin)"
    cat stream.bin
  } >hand.dan
  "$dandump" hand.dan >dump.txt
  printf '%s\n' 'Hand 4x2 cells=2 pattern=2x2 key=#FF00FF' 'Plain 4x2 cells=4 pattern=1x1 key=none' \
    'Photo 16x8 cells=1 pattern=0x0 key=#000000' >want.txt
  diff -u want.txt dump.txt || fail "the hand-made archive dumps wrong"
  "$dandraw" hand.dan hand 1 out.bmp
  [ "$(pixels out.bmp | tr '\t\n' '  ')" = "0 0 0 0 255 0 0 255 0 0 0 0 " ] || fail "cell 1 of Hand: $(pixels out.bmp)"
  "$dandraw" hand.dan Plain 1 out.bmp
  [ "$(pixels out.bmp | tr '\t\n' '  ')" = "255 0 255 " ] || fail "cell 1 of Plain: $(pixels out.bmp)"
  "$dandraw" hand.dan Plain 3 out.bmp
  [ "$(pixels out.bmp | tr '\t\n' '  ')" = "0 255 0 " ] || fail "cell 3 of Plain: $(pixels out.bmp)"
  "$dandraw" hand.dan Photo 0 out.bmp
  [ "$(identify -format '%wx%h' out.bmp)" = 16x8 ] || fail "Photo is drawn $(identify -format '%wx%h' out.bmp)"
  pixels out.bmp | awk '$1 < 240 || $2 > 8 || $3 > 8 { bad = 1 } END { exit bad || NR != 128 }' ||
    fail "Photo is not drawn red: $(pixels out.bmp | sort -u | tr '\t\n' ' ;')"
  echo "dandump/dandraw: the hand-made archive loads, dumps and draws, its JPEG picture too"
  ;;
errors)
  make_pictures
  "$danpack" lists/pictures.txt -o pictures.dan
  fails() {  # STATUS TEXT COMMAND...
    local status=$1 text=$2 rc=0
    shift 2
    "$@" >out.txt 2>err.txt || rc=$?
    if [ "$rc" -ne "$status" ] || ! grep -qF -- "$text" err.txt || [ -s out.txt ]; then
      fail "$* gave $rc: $(cat err.txt)"
    fi
  }
  convert -size 8x8 xc:'#FF00FF' -fill '#FE02FE' -draw 'point 3,5' -type TrueColor BMP3:art/collide.bmp
  printf 'BM\x10\x00\x00\x00' >art/bad.bmp
  echo "a ../art/collide.bmp key=#FF00FF" >lists/collide.txt
  printf 'a ../art/ship.bmp\nA ../art/ship.bmp\n' >lists/twice.txt
  printf 'Щит ../art/ship.bmp\nщИТ ../art/ship.bmp\n' >lists/twice_cyrillic.txt
  echo "a ../art/missing.bmp" >lists/missing.txt
  echo "a ../art/bad.bmp" >lists/badbmp.txt
  echo "a ../art/ship.bmp key=#FF00F" >lists/key.txt
  echo "a ../art/ship.bmp 16 -1" >lists/size.txt
  echo "a ../art/ship.bmp 16" >lists/fields.txt
  echo "a ../art/ship.bmp 65 16" >lists/nocell.txt
  echo "a ../art/ship.bmp 8 8 key=none extra" >lists/extra.txt
  fails 1 "1 pixel would turn transparent on the 16-bit display, the first at 3,5" \
    "$danpack" lists/collide.txt -o x.dan
  fails 1 "named twice" "$danpack" lists/twice.txt -o x.dan
  fails 1 "named twice" "$danpack" lists/twice_cyrillic.txt -o x.dan
  fails 1 "Cannot open file" "$danpack" lists/missing.txt -o x.dan
  fails 1 "bad.bmp:" "$danpack" lists/badbmp.txt -o x.dan
  fails 1 "bad colour key" "$danpack" lists/key.txt -o x.dan
  fails 1 "bad size '-1'" "$danpack" lists/size.txt -o x.dan
  fails 1 "expected NAME FILE.bmp" "$danpack" lists/fields.txt -o x.dan
  fails 1 "holds no whole 65x16 cell" "$danpack" lists/nocell.txt -o x.dan
  fails 1 "the key goes last" "$danpack" lists/extra.txt -o x.dan
  fails 1 "Cannot open file" "$danpack" lists/nothere.txt -o x.dan
  fails 1 "lists: cannot be read (Is a directory)" "$danpack" lists -o x.dan
  # A manifest of over 1 MB (blank lines) is refused before it is read.
  head -c 1048577 /dev/zero | tr '\0' '\n' >lists/huge.txt
  fails 1 "lists/huge.txt: larger than a manifest can be (1 MB)" "$danpack" lists/huge.txt -o x.dan
  fails 2 "usage" "$danpack" lists/pictures.txt
  fails 2 "usage" "$danpack"
  [ ! -e x.dan ] || fail "a refused manifest left an archive"
  # Without a key the same picture is taken.
  echo "a ../art/collide.bmp" >lists/nokey.txt
  "$danpack" lists/nokey.txt -o x.dan

  head -c 300 pictures.dan >cut.dan
  fails 1 "Invalid stream format" "$dandump" art/ship.bmp
  fails 1 "Stream read error" "$dandump" cut.dan
  fails 1 "Cannot open file" "$dandump" nothere.dan
  fails 2 "usage" "$dandump"
  fails 2 "usage" "$dandump" a.dan b.dan

  fails 1 "cell 8 out of range: 'ship' has 8 cells" "$dandraw" pictures.dan ship 8 out.bmp
  fails 1 "Image 'nope' not found" "$dandraw" pictures.dan nope 0 out.bmp
  fails 1 "Stream read error" "$dandraw" cut.dan ship 0 out.bmp
  fails 2 "usage" "$dandraw" pictures.dan ship x out.bmp
  fails 2 "usage" "$dandraw" pictures.dan ship -1 out.bmp
  fails 2 "usage" "$dandraw" pictures.dan ship 0
  [ ! -e out.bmp ] || fail "a refused draw left a picture"
  echo "danpack/dandump/dandraw: bad input refused"
  ;;
*)
  echo "usage: acceptance.sh pack|draw|handmade|errors DANPACK DANDUMP DANDRAW" >&2
  exit 2
  ;;
esac
