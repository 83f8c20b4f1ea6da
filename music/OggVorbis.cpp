/*
 * Reads an Ogg Vorbis stream's properties and tags. It steps over a leading ID3v2 tag and checks
 * the identification packet on the first page for channels, sample rate and nominal bit rate. It
 * then walks the comment packet on the second page into the tag fields, and searches back from the
 * end for the last page's granule position. The members are written only after every read, so a
 * false return or an exception leaves ResetData's values. Duration, BitRate and Valid are derived
 * from those stored values.
 */
#include "music/OggVorbis.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "music/ReaderSupport.h"
#include "music/TagText.h"
#include "platform/core/CodePage.h"
#include "platform/core/DelphiMath.h"
#include "platform/core/SysUtils.h"

namespace music {

namespace {

constexpr std::size_t PageHeaderSize = 282;  // 27 fixed bytes and up to 255 lacing values
// Bytes kept of each comment string; the rest of the string is skipped.
constexpr std::size_t MaxCommentBytes = 250;

// Indexes into both the fields array and FieldNames; FieldCount sizes both.
enum Field { fTitle, fArtist, fAlbum, fTrack, fDate, fGenre, fComment, fPerformer, fDescription, FieldCount };
constexpr const char* FieldNames[FieldCount] = {"TITLE", "ARTIST",  "ALBUM",     "TRACKNUMBER", "DATE",
                                                "GENRE", "COMMENT", "PERFORMER", "DESCRIPTION"};

// The bytes 01 02 00 00 give 0x201 = 513.
std::uint32_t LittleEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Comment values are UTF-8. Sequences of up to three bytes are taken; the first malformed
// one (or a longer one) ends the text.
std::string DecodeComment(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  // True only when k is inside s and the byte there has the 10xxxxxx form of a continuation byte.
  auto cont = [&](std::size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    char32_t cp;
    if (b < 0x80) {
      cp = b;
      i += 1;
    } else if ((b & 0xE0) == 0xC0 && cont(i + 1)) {
      // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      cp = (char32_t{b} & 0x1F) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
      i += 2;
    } else if ((b & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
      cp = (char32_t{b} & 0x0F) << 12 | (char32_t{static_cast<unsigned char>(s[i + 1])} & 0x3F) << 6 |
           (static_cast<unsigned char>(s[i + 2]) & 0x3F);
      i += 3;
    } else {
      break;
    }
    // Code points in the surrogate range are replaced by U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
    platform::AppendUtf8(out, cp);
  }
  return CodePageText(out);
}

}  // namespace

void TOggVorbis::ResetData() {
  FFileSize = 0;
  FChannelModeID = 0;
  FSampleRate = 0;
  FBitRateNominal = 0;
  FSamples = 0;
  FID3v2Size = 0;
  FTitle.clear();
  FArtist.clear();
  FAlbum.clear();
  FDate.clear();
  FGenre.clear();
  FComment.clear();
  FVendor.clear();
  FTrack = 0;
}

bool TOggVorbis::ReadFromFile(std::string_view FileName) { return ReadFromFileWith(*this, FileName); }

bool TOggVorbis::ReadFromStream(platform::TStream& Source) {
  ResetData();
  try {
    const std::int64_t fileSize = Source.Size();
    auto readAt = [&](std::int64_t Pos, std::uint8_t* Buffer, std::size_t Count) {
      ReadAtZeroed(Source, fileSize, Pos, Buffer, Count);
    };

    std::uint8_t h[10];
    readAt(0, h, sizeof h);
    std::int64_t id3 = 0;
    // The ID3v2 size is synchsafe, 7 bits per byte in h[6..9], plus the 10-byte header and 10 more
    // when the footer flag 0x10 is set. For example, 00 00 02 01 gives 2*128 + 1 + 10 = 267.
    if (std::memcmp(h, "ID3", 3) == 0) {
      id3 = (std::int64_t{h[6]} << 21) + (std::int64_t{h[7]} << 14) + (std::int64_t{h[8]} << 7) + h[9] +
            ((h[5] & 0x10) ? 20 : 10);
      // A size past the file's end is ignored, and the Ogg page is then looked for at offset 0.
      if (id3 > fileSize) id3 = 0;
    }

    std::uint8_t page[PageHeaderSize];
    readAt(id3, page, sizeof page);
    if (std::memcmp(page, "OggS", 4) != 0) return false;

    std::uint8_t ident[30];
    // page[26] is the segment count, so the packet starts after the 27 fixed bytes and that many
    // lacing bytes. With one segment, it starts at id3 + 28.
    const std::int64_t identPos = id3 + 27 + page[26];
    readAt(identPos, ident, sizeof ident);
    // The packet must be type 1 followed by "vorbis". Byte 11 holds the channels, bytes 12..15 the
    // rate and bytes 20..23 the nominal bit rate, read as signed.
    if (ident[0] != 1 || std::memcmp(ident + 1, "vorbis", 6) != 0) return false;
    const std::uint8_t channels = ident[11];
    const std::uint32_t sampleRate = LittleEndian32(ident + 12);
    const std::int32_t nominal = static_cast<std::int32_t>(LittleEndian32(ident + 20));

    // The comment header opens the second page.
    std::array<std::string, FieldCount> fields;
    std::string vendor;
    bool vendorSet = false;
    // The second page is taken to begin straight after the 30 bytes of the identification packet.
    const std::int64_t secondPage = identPos + sizeof ident;
    readAt(secondPage, page, sizeof page);
    std::uint8_t kind[7];
    std::int64_t pos = secondPage + 27 + page[26];
    readAt(pos, kind, sizeof kind);
    // Without a type-3 comment packet, the fields stay empty and the read still succeeds.
    if (kind[0] == 3 && std::memcmp(kind + 1, "vorbis", 6) == 0) {
      pos += sizeof kind;
      // Each string: a 32-bit length and its bytes, of which the first 250 are kept.
      // A length past the file's end means the header is lost: the walk ends there.
      auto readString = [&](std::string& Out) -> bool {
        if (fileSize - pos < 4) return false;
        std::uint8_t n[4];
        readAt(pos, n, 4);
        const std::int64_t length = LittleEndian32(n);
        pos += 4;
        if (length > fileSize - pos) return false;
        // The buffer is zeroed, so the text always stops inside it. It ends at the first NUL or
        // after 250 bytes.
        std::uint8_t text[MaxCommentBytes] = {};
        const std::size_t kept = static_cast<std::size_t>(std::min<std::int64_t>(length, MaxCommentBytes));
        readAt(pos, text, kept);
        // The position advances by the full length, not just the kept bytes.
        pos += length;
        std::size_t end = 0;
        while (end < kept && text[end] != 0) ++end;
        Out = platform::Trim(std::string_view(reinterpret_cast<const char*>(text), end));
        return true;
      };
      // Only the first string without '=' becomes the vendor. Field names are matched
      // case-insensitively, and a repeated field keeps its last value.
      auto take = [&](const std::string& S) {
        const std::size_t eq = S.find('=');
        if (eq == std::string::npos) {
          if (!vendorSet) vendor = DecodeComment(S);
          vendorSet = true;
          return;
        }
        const std::string name = platform::UpperCase(S.substr(0, eq));
        for (int f = 0; f < FieldCount; ++f)
          if (name == FieldNames[f]) fields[f] = DecodeComment(platform::Trim(std::string_view(S).substr(eq + 1)));
      };

      std::string s;
      if (readString(s)) {
        take(s);
        if (fileSize - pos >= 4) {
          std::uint8_t n[4];
          readAt(pos, n, 4);
          pos += 4;
          // Every comment needs at least its length word.
          const std::int64_t count = std::min<std::int64_t>(LittleEndian32(n), (fileSize - pos) / 4);
          for (std::int64_t i = 0; i < count && readString(s); ++i) take(s);
        }
      }
    }

    // The last page's granule position counts the samples. It is looked for in
    // overlapping windows walking back from the end.
    std::int32_t samples = 0;
    // Window i starts 241*i + 10 bytes before the end and is 251 bytes long, so neighbouring
    // windows overlap by 10 bytes. For a 10000-byte file, the first window is 9749..9999. Up to 50
    // windows are read, going back roughly 12 KB.
    for (int i = 1; i <= 50; ++i) {
      std::int64_t start = fileSize - std::int64_t{i} * 241 - 10;
      const bool first = start <= 0;
      if (first) start = 0;
      std::uint8_t window[251];
      readAt(start, window, sizeof window);
      bool hit = false;
      // The search runs from the top offset down, so the last "OggS" in the window is found first.
      for (int off = 241; off >= 0; --off) {
        if (std::memcmp(window + off, "OggS", 4) == 0) {
          readAt(start + off, page, sizeof page);
          // The granule position starts at byte 6 of the page header; only its low 32 bits are
          // kept.
          samples = static_cast<std::int32_t>(LittleEndian32(page + 6));
          hit = true;
          break;
        }
      }
      if (hit || first) break;
    }

    FFileSize = fileSize;
    FChannelModeID = channels;
    FSampleRate = sampleRate;
    // Bits per second become kbit/s, so 128000 gives 128; a negative value gives 0.
    FBitRateNominal = static_cast<std::uint16_t>(std::clamp<std::int64_t>(platform::Round(nominal / 1000.0), 0, 0xFFFF));
    FSamples = samples;
    FID3v2Size = static_cast<std::uint32_t>(id3);
    FTitle = fields[fTitle];
    // ARTIST falls back to PERFORMER, and COMMENT falls back to DESCRIPTION.
    FArtist = fields[fArtist].empty() ? fields[fPerformer] : fields[fArtist];
    FAlbum = fields[fAlbum];
    FTrack = static_cast<std::uint8_t>(TrackNumber(fields[fTrack], 255));
    FDate = fields[fDate];
    FGenre = fields[fGenre];
    FComment = fields[fComment].empty() ? fields[fDescription] : fields[fComment];
    FVendor = vendor;
    return true;
  } catch (...) {
    ResetData();
    return false;
  }
}

double TOggVorbis::Duration() const {
  // 441000 samples at 44100 Hz give 10 s.
  if (FSamples > 0) return FSampleRate == 0 ? 0 : static_cast<double>(FSamples) / FSampleRate;
  if (FBitRateNominal != 0 && FChannelModeID != 0)
    return static_cast<double>(FFileSize - FID3v2Size) / FBitRateNominal / FChannelModeID / 125 * 2;
  return 0;
}

std::int32_t TOggVorbis::BitRate() const {
  const double d = Duration();
  if (d <= 0) return 0;
  // 1600000 bytes over 100 s is 16000 B/s, which gives 128 kbit/s.
  return platform::Round32(static_cast<double>(FFileSize - FID3v2Size) / d / 125);
}

bool TOggVorbis::Valid() const {
  // Needs mono or stereo, a nonzero sample rate and more than 0.1 s of sound.
  return (FChannelModeID == 1 || FChannelModeID == 2) && FSampleRate != 0 && Duration() > 0.1 &&
         (BitRate() & 0xFFFF) != 0;
}

}  // namespace music
