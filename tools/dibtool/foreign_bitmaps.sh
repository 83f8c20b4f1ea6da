#!/usr/bin/env bash
# foreign_bitmaps.sh DIBTOOL: bitmaps written by ImageMagick, with the 40-byte and the
# 12-byte header (1, 4 and 8 bits with a palette, RLE8, 16 bits 565 and 555, 24 and 32
# bits), converted by `dibtool convert`, must give exactly the pixels ImageMagick reads from
# them; a JPEG must come within decoder rounding. Bad input and wrong usage give the
# documented exits.
set -euo pipefail
dibtool=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

le32() {
  local v=$1
  printf "\\x$(printf %02x $((v & 255)))\\x$(printf %02x $(((v >> 8) & 255)))"
  printf "\\x$(printf %02x $(((v >> 16) & 255)))\\x$(printf %02x $(((v >> 24) & 255)))"
}

u32at() {  # u32at FILE OFFSET
  od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '
}

# ImageMagick writes 16-bit bit fields with a 40-byte header only without the masks, so the
# masked variants are cut out of its 124-byte header, whose first 52 bytes are exactly a
# 40-byte header followed by the three masks. Compression 3 (masks kept) or 0 (555 only).
to_info_header() {  # to_info_header IN OUT COMPRESSION
  local in=$1 out=$2 comp=$3 off masks=12
  off=$(u32at "$in" 10)
  [ "$comp" = 0 ] && masks=0
  local pixels=$(($(stat -c %s "$in") - off))
  {
    printf 'BM'
    le32 $((14 + 40 + masks + pixels))
    le32 0
    le32 $((14 + 40 + masks))
    le32 40
    dd if="$in" bs=1 skip=18 count=12 status=none       # width, height, planes, bit count
    le32 "$comp"
    dd if="$in" bs=1 skip=34 count=20 status=none       # image size .. important colours
    [ "$masks" = 12 ] && dd if="$in" bs=1 skip=54 count=12 status=none
    dd if="$in" bs=1 skip="$off" status=none
  } >"$out"
}

# A picture with many colours in odd sizes, so row padding and nibble/bit packing matter.
convert -size 37x13 gradient:red-blue -swirl 90 \
  \( -size 13x37 gradient:yellow-black -rotate 90 \) -compose multiply -composite src.png

convert src.png -type TrueColor BMP3:i24.bmp
convert src.png -alpha set -define bmp3:alpha=true BMP3:i32.bmp
convert src.png -colors 200 -type Palette -compress None BMP3:i8.bmp
convert src.png -colors 200 -type Palette -compress RLE BMP3:i8rle.bmp
convert src.png -colors 16 -type Palette BMP3:i4.bmp
convert src.png -colors 2 -type Palette BMP3:i1.bmp
convert src.png -define bmp:subtype=RGB565 BMP:v565.bmp
convert src.png -define bmp:subtype=RGB555 BMP:v555.bmp
to_info_header v565.bmp i565.bmp 3
to_info_header v555.bmp i555bf.bmp 3
to_info_header v555.bmp i555.bmp 0
convert src.png -type TrueColor BMP2:c24.bmp
convert src.png -colors 200 -type Palette BMP2:c8.bmp
convert src.png -colors 16 -type Palette BMP2:c4.bmp
convert src.png -colors 2 -type Palette BMP2:c1.bmp

check_exact() {  # check_exact INPUT EXPECTED-HEADER-SIZE EXPECTED-BITS REFERENCE
  local in=$1 hs=$2 bits=$3 ref=$4
  [ "$(u32at "$in" 14)" = "$hs" ] || { fail "$in: header size $(u32at "$in" 14), wanted $hs"; return; }
  local info
  info=$("$dibtool" info "$in") || { fail "$in: info failed"; return; }
  [ "$info" = "37x13 $bits" ] || { fail "$in: info '$info'"; return; }
  "$dibtool" convert "$in" "out-$in" || { fail "$in: convert failed"; return; }
  [ "$("$dibtool" info "out-$in")" = "37x13 24" ] || fail "out-$in is not a 24-bit 37x13 bitmap"
  convert "$ref" -depth 8 rgb:want.rgb
  convert "out-$in" -depth 8 rgb:got.rgb
  cmp -s want.rgb got.rgb || fail "$in: pixels differ from ImageMagick's"
}

check_exact i24.bmp 40 24 i24.bmp
check_exact i32.bmp 40 32 i32.bmp
check_exact i8.bmp 40 8 i8.bmp
check_exact i8rle.bmp 40 8 i8rle.bmp
check_exact i4.bmp 40 4 i4.bmp
check_exact i1.bmp 40 1 i1.bmp
check_exact i565.bmp 40 16 v565.bmp
check_exact i555bf.bmp 40 16 v555.bmp
check_exact i555.bmp 40 16 v555.bmp
check_exact c24.bmp 12 24 c24.bmp
check_exact c8.bmp 12 8 c8.bmp
check_exact c4.bmp 12 4 c4.bmp
check_exact c1.bmp 12 1 c1.bmp

# JPEG, baseline and progressive: within a couple of levels of ImageMagick's decoding.
for kind in baseline progressive; do
  extra=()
  [ "$kind" = progressive ] && extra=(-interlace JPEG)
  convert src.png -quality 85 "${extra[@]}" "$kind.jpg"
  "$dibtool" convert "$kind.jpg" "out-$kind.bmp" || { fail "$kind.jpg: convert failed"; continue; }
  # Peak absolute error of the 16-bit values; 3 levels of 255 is 771.
  pae=$(compare -metric PAE "$kind.jpg" "out-$kind.bmp" null: 2>&1 | cut -d' ' -f1 || true)
  [ "${pae%.*}" -le 771 ] 2>/dev/null || fail "$kind.jpg: peak error $pae"
done

# Bad input: the bitmap's message on stderr and exit 1; wrong usage: exit 2.
printf 'BM\x00' >short.bmp
set +e
"$dibtool" convert short.bmp out.bmp 2>err.txt
code=$?
set -e
[ "$code" = 1 ] && grep -q "DIB is invalid" err.txt || fail "short.bmp: exit $code, '$(cat err.txt)'"
set +e
"$dibtool" info v565.bmp 2>err.txt
code=$?
"$dibtool" frobnicate 2>/dev/null
usage=$?
set -e
[ "$code" = 1 ] && grep -q "DIB is invalid" err.txt || fail "124-byte header: exit $code, '$(cat err.txt)'"
[ "$usage" = 2 ] || fail "wrong usage exits $usage"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all foreign bitmaps convert exactly"
