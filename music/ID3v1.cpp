/*
 * Reads the 128-byte ID3v1 tag at a stream's end into TID3v1's fields, and maps its genre byte to
 * a name. ReadFromStream resets every field first, so a missing "TAG" marker leaves the defaults
 * with a true result, while a short or failing stream gives false. Fields are cut at fixed
 * offsets: title 3, artist 33, album 63, year 93, comment 97 and the genre byte at 127.
 */
#include "music/ID3v1.h"

#include <cstring>
#include <iterator>

#include "music/ReaderSupport.h"
#include "music/TagText.h"

namespace music {

namespace {
// Indexed directly by the genre byte; the static_assert keeps the count equal to MAX_MUSIC_GENRES,
// the bound Genre checks.
constexpr const char* GenreNames[] = {
    // 0..79: the original list.
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
    "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative",
    "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial",
    "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta",
    "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",
    "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka",
    "Retro", "Musical", "Rock & Roll", "Hard Rock",
    // 80..147: the extensions.
    "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic",
    "Bluegrass", "Avantgarde", "Gothic Rock", "Progessive Rock", "Psychedelic Rock", "Symphonic Rock",
    "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson",
    "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire",
    "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul",
    "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House", "Dance Hall", "Goa",
    "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie", "BritPop", "Negerpunk", "Polsk Punk",
    "Beat", "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover", "Contemporary Christian",
    "Christian Rock", "Merengue", "Salsa", "Trash Metal", "Anime", "JPop", "Synthpop"};
static_assert(std::size(GenreNames) == MAX_MUSIC_GENRES);
}  // namespace

const std::array<const char*, MAX_MUSIC_GENRES> MusicGenre = std::to_array(GenreNames);

void TID3v1::ResetData() {
  FExists = false;
  FVersionID = TAG_VERSION_1_0;
  FTitle.clear();
  FArtist.clear();
  FAlbum.clear();
  FYear.clear();
  FComment.clear();
  FTrack = 0;
  // 255 lies past the list, so Genre returns an empty name until a tag sets the ID.
  FGenreID = 255;
}

// Example: ID 17 gives "Rock"; any ID from 148 to 255 gives an empty string.
std::string TID3v1::Genre() const { return FGenreID < MAX_MUSIC_GENRES ? MusicGenre[FGenreID] : ""; }

bool TID3v1::ReadFromFile(std::string_view FileName) { return ReadFromFileWith(*this, FileName); }

bool TID3v1::ReadFromStream(platform::TStream& Source) {
  ResetData();
  std::uint8_t tag[128];
  try {
    std::int64_t size = Source.Size();
    if (size < 128) return false;
    Source.SetPosition(size - 128);
    Source.ReadBuffer(tag, 128);
  } catch (...) {
    // Any stream exception becomes false, so the method never throws.
    return false;
  }
  // The stream was read but has no marker, so the result is true with Exists still false.
  if (std::memcmp(tag, "TAG", 3) != 0) return true;

  FExists = true;
  const std::uint8_t b125 = tag[125], b126 = tag[126];
  // Version 1.1 is chosen when byte 125 is zero with a nonzero byte 126, or a space with a
  // non-space byte 126; example: 0 and 7 give 1.1 with track 7, while 0 and 0 stay 1.0.
  FVersionID = ((b125 == 0 && b126 != 0) || (b125 == ' ' && b126 != ' ')) ? TAG_VERSION_1_1 : TAG_VERSION_1_0;
  // Fields are zero-padded in practice, so each ends at its first zero byte.
  FTitle = TrimRightText(AnsiTagText(tag + 3, 30));
  FArtist = TrimRightText(AnsiTagText(tag + 33, 30));
  FAlbum = TrimRightText(AnsiTagText(tag + 63, 30));
  FYear = TrimRightText(AnsiTagText(tag + 93, 4));
  if (FVersionID == TAG_VERSION_1_0) {
    FComment = TrimText(AnsiTagText(tag + 97, 30));
  } else {
    // In 1.1 the last two comment bytes hold the separator and the track, leaving 28 bytes of
    // text.
    FComment = TrimText(AnsiTagText(tag + 97, 28));
    FTrack = b126;
  }
  FGenreID = tag[127];
  return true;
}

}  // namespace music
