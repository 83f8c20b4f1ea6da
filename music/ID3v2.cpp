#include "music/ID3v2.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "music/ReaderSupport.h"
#include "music/TagText.h"

namespace music {

namespace {

constexpr int FrameCount = 16;
// Frame identifiers by slot: versions 2.3/2.4, then 2.2.
constexpr const char* FrameIDs[FrameCount][2] = {
    {"TIT2", "TT2"}, {"TPE1", "TP1"}, {"TALB", "TAL"}, {"TRCK", "TRK"}, {"TYER", "TYE"}, {"TCON", "TCO"},
    {"COMM", "COM"}, {"TCOM", "TCM"}, {"TENC", "TEN"}, {"TCOP", "TCR"}, {"TLAN", "TLA"}, {"WXXX", "WXX"},
    {"TDRC", "TOR"}, {"TOPE", "TOA"}, {"TIT1", "TT1"}, {"TOAL", "TOT"}};

// Frames are read at most this far; longer text is cut.
constexpr std::size_t FrameBufferSize = 500;
using FrameBuffer = std::array<std::uint8_t, FrameBufferSize>;

// Encoding 1 is UTF-16 with a byte-order mark; text without one is taken as little-endian.
std::string DecodeUnicode(const std::uint8_t* p, std::size_t n) {
  bool bigEndian = n >= 2 && p[0] == 0xFE && p[1] == 0xFF;
  std::string s = Utf16Text(p, n, bigEndian);
  // Byte-order marks carry no text.
  for (std::size_t at; (at = s.find("\xEF\xBB\xBF")) != std::string::npos;) s.erase(at, 3);
  return CodePageText(s);
}

std::string DecodeText(std::uint8_t Encoding, const std::uint8_t* p, std::size_t n) {
  return TrimText(Encoding == 1 ? DecodeUnicode(p, n) : AnsiTagText(p, n));
}

// Skips a zero-terminated description: one zero byte for 8-bit text, one zero 16-bit unit
// (aligned to the description's start) for UTF-16. Returns the offset after it, or n.
std::size_t SkipDescription(std::uint8_t Encoding, const std::uint8_t* p, std::size_t n) {
  if (Encoding == 1) {
    for (std::size_t i = 0; i + 1 < n; i += 2)
      if (p[i] == 0 && p[i + 1] == 0) return i + 2;
    return n;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] == 0) return i + 1;
  return n;
}

std::string FirstChars(const std::string& s, std::size_t count) {
  std::size_t i = 0;
  while (i < s.size() && count > 0) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    --count;
  }
  return s.substr(0, i);
}

}  // namespace

void TID3v2::ResetData() {
  FExists = false;
  FVersionID = 0;
  FSize = 0;
  FTitle.clear();
  FArtist.clear();
  FAlbum.clear();
  FTrack = 0;
  FTrackString.clear();
  FYear.clear();
  FGenre.clear();
  FComment.clear();
  FComposer.clear();
  FEncoder.clear();
  FCopyright.clear();
  FLanguage.clear();
  FLink.clear();
}

bool TID3v2::ReadFromFile(std::string_view FileName) { return ReadFromFileWith(*this, FileName); }

bool TID3v2::ReadFromStream(platform::TStream& Source) {
  ResetData();
  std::uint8_t h[10];
  std::int64_t fileSize = 0;
  try {
    fileSize = Source.Size();
    Source.SetPosition(0);
    if (Source.Read(h, 10) != 10) return false;
  } catch (...) {
    return false;
  }
  if (std::memcmp(h, "ID3", 3) != 0) return true;

  FExists = true;
  FVersionID = h[3];
  std::int64_t tagSize = (std::int64_t{h[6]} << 21) + (std::int64_t{h[7]} << 14) + (std::int64_t{h[8]} << 7) +
                         h[9] + ((h[5] & 0x10) ? 20 : 10);
  FSize = tagSize > fileSize ? 0 : static_cast<std::uint32_t>(tagSize);
  if (FVersionID < 2 || FVersionID > 4 || FSize == 0) return true;

  const bool v22 = FVersionID == 2;
  const std::int64_t headerSize = v22 ? 6 : 10;
  const std::size_t idLength = v22 ? 3 : 4;
  std::array<FrameBuffer, FrameCount> slots{};
  std::array<bool, FrameCount> found{};

  try {
    std::int64_t pos = 10;
    while (pos < FSize && pos < fileSize) {
      if (fileSize - pos < headerSize) break;
      std::uint8_t fh[10];
      Source.SetPosition(pos);
      Source.ReadBuffer(fh, headerSize);
      if (fh[0] < 'A' || fh[0] > 'Z') break;
      std::int64_t frameSize;
      bool compressed = false;
      if (v22) {
        frameSize = (std::int64_t{fh[3]} << 16) | (fh[4] << 8) | fh[5];
      } else if (FVersionID == 3) {
        frameSize = (std::int64_t{fh[4]} << 24) | (fh[5] << 16) | (fh[6] << 8) | fh[7];
        compressed = (fh[9] & 0x80) != 0;
      } else {
        frameSize = (std::int64_t{fh[4] & 0x7F} << 21) | ((fh[5] & 0x7F) << 14) | ((fh[6] & 0x7F) << 7) | (fh[7] & 0x7F);
        // Version 2.4 moved the compression flag to bit 3 of the second flags byte.
        compressed = (fh[9] & 0x80) != 0 || (fh[9] & 0x08) != 0;
      }
      const std::int64_t dataStart = pos + headerSize;
      const std::int64_t toRead = std::min<std::int64_t>(frameSize, FrameBufferSize);
      if (toRead > fileSize - dataStart) break;  // the frame runs past the file's end
      if (!compressed) {
        FrameBuffer data{};
        Source.ReadBuffer(data.data(), toRead);
        if (data[0] <= 1) {
          for (int slot = 0; slot < FrameCount; ++slot) {
            if (std::memcmp(fh, FrameIDs[slot][v22 ? 1 : 0], idLength) == 0) {
              slots[slot] = data;
              found[slot] = true;
            }
          }
        }
      }
      pos = dataStart + frameSize;
    }
  } catch (...) {
    // A file error ends the walk; the frames found so far stay.
  }

  auto text = [&](int slot) -> std::string {
    if (!found[slot]) return {};
    return DecodeText(slots[slot][0], slots[slot].data() + 1, FrameBufferSize - 1);
  };
  auto either = [&](int slot, int fallback) {
    std::string s = text(slot);
    return s.empty() ? text(fallback) : s;
  };

  FTitle = either(0, 14);
  FArtist = either(1, 13);
  FAlbum = either(2, 15);
  FYear = text(4);
  if (FYear.empty()) FYear = FirstChars(text(12), 4);
  FTrackString = text(3);
  FTrack = static_cast<std::uint8_t>(TrackNumber(FTrackString, 255));
  FGenre = text(5);
  if (std::size_t close = FGenre.rfind(')'); close != std::string::npos) FGenre.erase(0, close + 1);
  if (found[6]) {
    // Encoding, language, description, then the comment itself.
    const FrameBuffer& b = slots[6];
    const std::uint8_t* p = b.data() + 4;
    std::size_t n = FrameBufferSize - 4;
    std::size_t skip = SkipDescription(b[0], p, n);
    FComment = DecodeText(b[0], p + skip, n - skip);
  }
  if (found[11]) {
    // Encoding, description, then the address, which is always 8-bit text.
    const FrameBuffer& b = slots[11];
    const std::uint8_t* p = b.data() + 1;
    std::size_t n = FrameBufferSize - 1;
    std::size_t skip = SkipDescription(b[0], p, n);
    FLink = DecodeText(0, p + skip, n - skip);
  }
  FComposer = text(7);
  FEncoder = text(8);
  FCopyright = text(9);
  FLanguage = text(10);
  return true;
}

}  // namespace music
