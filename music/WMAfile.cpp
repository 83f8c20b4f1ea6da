/*
 * Parses an ASF header to fill a TWMAfile. HeaderReader wraps the stream: it reads exact
 * little-endian fields and refuses seeks outside the file by throwing. ReadFromStream walks the
 * number of top-level objects the header declares. It takes timing and rates from the file
 * properties, the format from the stream properties, and texts from both description objects, then
 * checks the values against fixed ranges. Any thrown error lands in one catch, which resets every
 * field and returns false.
 */
#include "music/WMAfile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "music/ReaderSupport.h"
#include "music/TagText.h"
#include "platform/core/SysUtils.h"

namespace music {

namespace {

using Guid = std::array<std::uint8_t, 16>;

constexpr Guid ASF_Header_Object = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                    0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid ASF_File_Properties_Object = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                             0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid ASF_Stream_Properties_Object = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                               0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid ASF_Content_Description_Object = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid ASF_Extended_Content_Description_Object = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                                          0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};

constexpr std::size_t MaxTextChars = 250;

enum Field { fTitle, fArtist, fAlbum, fTrack, fYear, fGenre, fComment, FieldCount };
constexpr const char* AttributeNames[FieldCount] = {"WM/TITLE", "WM/AUTHOR", "WM/ALBUMTITLE", "WM/TRACK",
                                                    "WM/YEAR",  "WM/GENRE",  "WM/DESCRIPTION"};

// Reads through the header; every read is exact, so a header that runs past the file's
// end raises a read error and the file is refused.
class HeaderReader {
 public:
  // The size is taken once; Seek checks every target against it.
  explicit HeaderReader(platform::TStream& S) : FS(S), FSize(S.Size()) {}

  std::int64_t Position() { return FS.Position(); }
  std::int64_t Left() { return FSize - FS.Position(); }
  void Seek(std::int64_t Pos) {
    if (Pos < 0 || Pos > FSize) throw platform::EReadError("Stream read error");
    FS.SetPosition(Pos);
  }
  void Skip(std::int64_t Count) { Seek(Position() + Count); }
  std::uint16_t U16() {
    std::uint8_t b[2];
    FS.ReadBuffer(b, 2);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
  }
  std::uint32_t U32() {
    std::uint8_t b[4];
    FS.ReadBuffer(b, 4);
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
  }
  std::uint64_t U64() {
    const std::uint64_t low = U32();
    // The two reads sit in separate statements because in `U32() | U32() << 32` their order would
    // be unspecified.
    return low | std::uint64_t{U32()} << 32;
  }
  Guid ID() {
    Guid g;
    FS.ReadBuffer(g.data(), 16);
    return g;
  }
  // A UTF-16 text of Length bytes, of which the first 250 characters are kept.
  std::string Text(std::int64_t Length, std::size_t MaxChars = MaxTextChars) {
    // The stated length is checked against what is left before allocating, so an oversized length
    // throws instead of allocating. A Length of 600 keeps 500 bytes and skips 100; MaxChars counts
    // UTF-16 units, so a surrogate pair uses two.
    if (Length > Left()) throw platform::EReadError("Stream read error");
    const std::size_t kept = static_cast<std::size_t>(std::min<std::int64_t>(Length, std::int64_t(MaxChars) * 2));
    std::vector<std::uint8_t> bytes(kept);
    FS.ReadBuffer(bytes.data(), static_cast<std::int64_t>(kept));
    Skip(Length - static_cast<std::int64_t>(kept));
    return Utf16Text(bytes.data(), bytes.size());
  }

 private:
  platform::TStream& FS;
  std::int64_t FSize;
};

}  // namespace

void TWMAfile::ResetData() {
  FValid = false;
  FFileSize = 0;
  FChannelModeID = 0;
  FSampleRate = 0;
  FDuration = 0;
  FBitRate = 0;
  FTitle.clear();
  FArtist.clear();
  FAlbum.clear();
  FYear.clear();
  FGenre.clear();
  FComment.clear();
  FTrack = 0;
}

bool TWMAfile::ReadFromFile(std::string_view FileName) { return ReadFromFileWith(*this, FileName); }

bool TWMAfile::ReadFromStream(platform::TStream& Source) {
  ResetData();
  try {
    HeaderReader r(Source);
    const std::int64_t fileSize = Source.Size();
    r.Seek(0);
    if (r.ID() != ASF_Header_Object) return false;
    r.Skip(8);  // the header object's size
    // This is the number of top-level objects walked below; the two bytes after it are not used.
    const std::uint32_t count = r.U32();
    r.Skip(2);

    std::uint32_t maxBitRate = 0, sampleRate = 0, bytesPerSecond = 0;
    std::uint64_t playDuration = 0, preroll = 0;  // 100 ns units; ms
    bool broadcast = false;
    std::uint16_t channels = 0;
    std::array<std::string, FieldCount> texts;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::int64_t objectPos = r.Position();
      const Guid id = r.ID();
      // Only the low 32 bits of the object size are read; the closing Seek to objectPos + size
      // moves past the high half without using it.
      const std::int64_t size = r.U32();
      // An object holds at least its identifier and size, and ends within the file.
      if (size < 24 || size > fileSize - objectPos) return false;
      if (id == ASF_File_Properties_Object) {
        r.Skip(44);  // the size's high half, file identifier, file size, creation date, packet count
        playDuration = r.U64();
        r.Skip(8);  // send duration
        preroll = r.U64();
        // Bit 0 of the flags marks a broadcast, whose stated play time is not used below.
        broadcast = (r.U32() & 1) != 0;
        r.Skip(8);  // packet sizes
        maxBitRate = r.U32();
      } else if (id == ASF_Stream_Properties_Object) {
        r.Skip(60);
        channels = r.U16();
        sampleRate = r.U32();
        bytesPerSecond = r.U32();
      } else if (id == ASF_Content_Description_Object) {
        r.Skip(4);
        std::uint16_t lengths[5];
        for (auto& l : lengths) l = r.U16();
        // Title, author, copyright, description, rating.
        constexpr int targets[5] = {fTitle, fArtist, -1, fComment, -1};
        for (int k = 0; k < 5; ++k) {
          if (lengths[k] == 0) continue;
          std::string s = r.Text(lengths[k]);
          if (targets[k] >= 0) texts[targets[k]] = s;
        }
      } else if (id == ASF_Extended_Content_Description_Object) {
        r.Skip(4);
        const std::uint16_t attributes = r.U16();
        for (std::uint16_t a = 0; a < attributes; ++a) {
          const std::uint16_t nameLength = r.U16();
          // MaxChars equals nameLength here, so a name is never cut short. It is upper-cased and
          // trimmed so that the match against AttributeNames ignores case.
          const std::string name = platform::UpperCase(TrimText(r.Text(nameLength, nameLength)));
          const std::uint16_t type = r.U16();
          const std::uint16_t valueLength = r.U16();
          // Only type 0 values are read, as text; any other type is skipped once its length is
          // checked.
          if (type != 0) {
            if (valueLength > r.Left()) return false;
            r.Skip(valueLength);
            continue;
          }
          std::string value = r.Text(valueLength);
          // Objects are handled in file order, so a later match overwrites an earlier one,
          // including texts from the content description.
          for (int f = 0; f < FieldCount; ++f)
            if (name == AttributeNames[f]) texts[f] = value;
        }
      }
      // The object's declared end is used whatever was parsed, so unknown objects and unread tails
      // are skipped whole.
      r.Seek(objectPos + size);
    }

    const bool valid = maxBitRate > 0 && maxBitRate < 320000 && (channels == 1 || channels == 2) &&
                       sampleRate >= 8000 && sampleRate <= 96000 && bytesPerSecond > 0 && bytesPerSecond < 40000;
    // A failed range check returns with the fields still as ResetData left them.
    if (!valid) return false;
    FValid = true;
    FFileSize = fileSize;
    FChannelModeID = static_cast<std::uint8_t>(channels);
    FSampleRate = sampleRate;
    // The play time the file states (less the preroll it includes) when it states one; the
    // file's bits at the maximum bit rate only estimate it, seconds too long when packets
    // carry padding.
    const double stated = static_cast<double>(playDuration) / 1e7 - static_cast<double>(preroll) / 1000;
    // A playDuration of 1,850,000,000 with a preroll of 3000 gives 185 - 3 = 182 s. In the
    // fallback, 4,000,000 bytes at a maxBitRate of 128000 gives 250 s.
    FDuration = !broadcast && stated > 0 ? stated : static_cast<double>(fileSize) * 8 / maxBitRate;
    // 16000 bytes per second gives 128; the integer division drops any fraction.
    FBitRate = bytesPerSecond * 8 / 1000;
    FTitle = TrimText(texts[fTitle]);
    FArtist = TrimText(texts[fArtist]);
    FAlbum = TrimText(texts[fAlbum]);
    FYear = TrimText(texts[fYear]);
    FGenre = TrimText(texts[fGenre]);
    FComment = TrimText(texts[fComment]);
    std::int64_t track = 0;
    // The whole trimmed text must parse, not only the part before a '/'; otherwise FTrack stays 0.
    if (platform::TryStrToInt64(TrimText(texts[fTrack]), track) && track >= 0 && track <= 0x7FFFFFFF)
      FTrack = static_cast<std::uint32_t>(track);
    return true;
  } catch (...) {
    // Resetting here means fields filled before the failure never survive it.
    ResetData();
    return false;
  }
}

}  // namespace music
