/*
 * Finds the first MPEG audio frame in a stream and derives sample rate, bit rate, channel mode and
 * duration from its 4-byte header, using a Xing or VBRI header in that frame when one is present.
 * TMPEGaudio::ReadFromStream reads the ID3v2 and ID3v1 tags first, then passes a block that starts
 * after the ID3v2 tag to FindFrame, and a second block from further in if the first holds no
 * frame. When there is no VBR header, the end of the audio is scanned for an encoder name.
 * BitRate, Duration and Valid are computed on each call from the stored frame, VBR data, file
 * length and tag sizes.
 */
#include "music/MPEGaudio.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "music/ReaderSupport.h"
#include "music/TagText.h"
#include "platform/core/DelphiMath.h"

namespace music {

// Indexed by ModeID 0..3; ChannelMode clamps any larger value to the last entry.
const char* const MPEG_CM_MODE[5] = {"Stereo", "Joint Stereo", "Dual Channel", "Mono", "Unknown"};

namespace {

// kbit/s by VersionID, LayerID and BitRateID. MPEG 2.5 shares MPEG 2's rates.
constexpr std::uint16_t BitRates[4][4][16] = {
    {{0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}},
    {{0}, {0}, {0}, {0}},
    {{0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}},
    {{0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}}};

// Hz by VersionID and SampleRateID.
constexpr std::uint32_t SampleRates[4][4] = {
    {11025, 12000, 8000, 0}, {0, 0, 0, 0}, {22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}};

// Xing and VBRI store their counts most significant byte first.
std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Where a Xing or VBRI header sits behind the frame header: after the side information.
std::size_t VBRHeaderOffset(const FrameData& F) {
  // The offset counts from the frame's first byte and depends only on version and mono, so the
  // other versions share the smaller pair.
  const bool mono = F.ModeID == MPEG_CM_MONO;
  if (F.VersionID == MPEG_VERSION_1) return mono ? 21 : 36;
  return mono ? 13 : 21;
}

}  // namespace

// Accepts only the sync bits, and rejects VersionID 1, LayerID 0, BitRateID 0 and 15, SampleRateID
// 3 and emphasis 2, so every accepted header has nonzero rates in the tables. Reads four bytes at
// b.
bool IsFrameHeader(const std::uint8_t* b) {
  return b[0] == 0xFF && b[1] >= 0xE0 && ((b[1] >> 3) & 3) != 1 && ((b[1] >> 1) & 3) != 0 && b[2] < 0xF0 &&
         b[2] > 0x0F && ((b[2] >> 2) & 3) != 3 && (b[3] & 3) != 2;
}

void DecodeHeader(const std::uint8_t* b, FrameData& F) {
  std::memcpy(F.Data, b, 4);
  F.VersionID = (b[1] >> 3) & 3;
  F.LayerID = (b[1] >> 1) & 3;
  // True when the header's bit is clear.
  F.ProtectionBit = (b[1] & 1) == 0;
  F.BitRateID = b[2] >> 4;
  F.SampleRateID = (b[2] >> 2) & 3;
  F.PaddingBit = ((b[2] >> 1) & 1) != 0;
  F.PrivateBit = (b[2] & 1) != 0;
  F.ModeID = b[3] >> 6;
  F.ModeExtensionID = (b[3] >> 4) & 3;
  F.CopyrightBit = ((b[3] >> 3) & 1) != 0;
  F.OriginalBit = ((b[3] >> 2) & 1) != 0;
  F.EmphasisID = b[3] & 3;
}

std::uint16_t FrameBitRate(const FrameData& F) {
  // IDs past the tables give 0, which makes FrameLength return 0.
  if (F.VersionID > 3 || F.LayerID > 3 || F.BitRateID > 15) return 0;
  return BitRates[F.VersionID][F.LayerID][F.BitRateID];
}

std::uint32_t FrameSampleRate(const FrameData& F) {
  if (F.VersionID > 3 || F.SampleRateID > 3) return 0;
  return SampleRates[F.VersionID][F.SampleRateID];
}

std::uint8_t FrameCoefficient(const FrameData& F) {
  // Layer I frames hold 384 samples in every version; Layer III frames of MPEG 2 and 2.5
  // hold half of MPEG 1's 1152.
  if (F.LayerID == MPEG_LAYER_I) return 48;
  // The coefficient is samples per frame divided by eight, so coefficient times bits per second
  // over the sample rate gives bytes.
  if (F.VersionID == MPEG_VERSION_1 || F.LayerID == MPEG_LAYER_II) return 144;
  return 72;
}

std::uint8_t FramePadding(const FrameData& F) {
  if (!F.PaddingBit) return 0;
  return F.LayerID == MPEG_LAYER_I ? 4 : 1;
}

// Example: MPEG 1 Layer III at 128 kbit/s and 44100 Hz gives 144 × 128000 / 44100 = 417 by integer
// division, or 418 with the padding bit set.
std::uint16_t FrameLength(const FrameData& F) {
  const std::uint32_t rate = FrameSampleRate(F);
  const std::uint32_t bits = FrameBitRate(F) * 1000u;
  if (rate == 0 || bits == 0) return 0;
  // Layer I counts in 4-byte slots, so its length is a whole number of slots.
  if (F.LayerID == MPEG_LAYER_I) return static_cast<std::uint16_t>((12 * bits / rate + (F.PaddingBit ? 1 : 0)) * 4);
  return static_cast<std::uint16_t>(FrameCoefficient(F) * bits / rate + FramePadding(F));
}

// A header counts only when a second header sits exactly one frame length further on, which
// filters out stray sync bytes; Frame and VBR are written only on success, and byteAt reads zeros
// past Size so the VBR copy never overruns the block.
bool FindFrame(const std::uint8_t* Data, std::size_t Size, FrameData& Frame, VBRData& VBR) {
  auto byteAt = [&](std::size_t i) -> std::uint8_t { return i < Size ? Data[i] : 0; };
  for (std::size_t offset = 0; offset <= MAX_MPEG_FRAME_LENGTH && offset + 4 <= Size; ++offset) {
    if (!IsFrameHeader(Data + offset)) continue;
    FrameData f;
    DecodeHeader(Data + offset, f);
    const std::size_t length = FrameLength(f);
    // The + 4 requires the whole following header to lie inside the block.
    if (length == 0 || offset + length + 4 > Size || !IsFrameHeader(Data + offset + length)) continue;
    f.Found = true;
    f.Position = static_cast<std::uint32_t>(offset);
    f.Size = static_cast<std::uint16_t>(length);
    Frame = f;

    std::uint8_t h[128];
    const std::size_t at = offset + VBRHeaderOffset(f);
    for (std::size_t i = 0; i < sizeof h; ++i) h[i] = byteAt(at + i);
    // Cleared for each accepted frame, so a missing VBR header leaves Found false.
    VBR = VBRData();
    if (std::memcmp(h, "Xing", 4) == 0) {
      VBR.Found = true;
      VBR.ID = "Xing";
      VBR.Frames = BigEndian32(h + 8);
      VBR.Bytes = BigEndian32(h + 12);
      VBR.Scale = h[119];
      VBR.VendorID = AnsiTagText(h + 120, 8);
    } else if (std::memcmp(h, "VBRI", 4) == 0) {
      VBR.Found = true;
      VBR.ID = "VBRI";
      VBR.Scale = h[9];
      VBR.Bytes = BigEndian32(h + 10);
      VBR.Frames = BigEndian32(h + 14);
    }
    return true;
  }
  return false;
}

TMPEGaudio::TMPEGaudio() : FID3v1(std::make_unique<TID3v1>()), FID3v2(std::make_unique<TID3v2>()) {}

TMPEGaudio::~TMPEGaudio() = default;

void TMPEGaudio::ResetData() {
  FFileLength = 0;
  FVendorID.clear();
  FVBR = VBRData();
  FFrame = FrameData();
  FID3v1->ResetData();
  FID3v2->ResetData();
}

bool TMPEGaudio::ReadFromFile(std::string_view FileName) { return ReadFromFileWith(*this, FileName); }

bool TMPEGaudio::ReadFromStream(platform::TStream& Source) {
  ResetData();
  // ID3v2 goes first because its Size sets where the audio search starts; ID3v1 returns false
  // below 128 bytes, so any shorter stream fails here.
  if (!FID3v2->ReadFromStream(Source) || !FID3v1->ReadFromStream(Source)) return false;
  try {
    FFileLength = Source.Size();
    const std::int64_t tagSize = FID3v2->Size();
    std::vector<std::uint8_t> block(MPEG_SEARCH_BLOCK);
    auto readAt = [&](std::int64_t pos) { return ReadAtZeroed(Source, FFileLength, pos, block.data(), block.size()); };

    std::size_t got = readAt(tagSize);
    bool found = FindFrame(block.data(), got, FFrame, FVBR);
    // The second try runs only when the first block came back full, reading from (FFileLength −
    // tagSize) / 2; example: 10,000,000 bytes with a 4096-byte tag reads from 4,997,952.
    if (!found && got == MPEG_SEARCH_BLOCK) {
      got = readAt((FFileLength - tagSize) / 2);
      found = FindFrame(block.data(), got, FFrame, FVBR);
    }
    if (!found) {
      // Clearing drops the tag data too, so Valid reports false while the result stays true.
      ResetData();
      FFileLength = 0;
      return true;
    }

    if (!FVBR.Found) {
      // The encoder leaves its name in the last frames' spare bits.
      const std::int64_t end = FFileLength - (FID3v1->Exists() ? 128 : 0);
      const std::int64_t start = std::max<std::int64_t>(0, end - static_cast<std::int64_t>(MPEG_SEARCH_BLOCK));
      got = end > start ? readAt(start) : 0;
      const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(got), end - start));
      const std::size_t limit = std::min<std::size_t>(std::size_t{FFrame.Size} * 5, n);
      // Scanned backwards from the block's end, over five frames' worth of positions.
      const std::size_t first = n - limit;
      // i runs from n − 4 down to n − limit, so every candidate has four bytes inside the block;
      // the match nearest the end wins, and with n below 4 the loop does not run.
      for (std::size_t i = n >= 4 ? n - 3 : 0; i-- > first;) {
        const std::uint8_t* p = block.data() + i;
        if (std::memcmp(p, "LAME", 4) == 0) {
          std::uint8_t version[4] = {};
          // Version bytes past the block stay zero.
          for (std::size_t k = 0; k < 4 && i + 4 + k < n; ++k) version[k] = p[4 + k];
          FVendorID = "LAME" + AnsiTagText(version, 4);
          break;
        }
        if (std::memcmp(p, "GOGO", 4) == 0) {
          FVendorID = "GOGO";
          break;
        }
      }
    }
    return true;
  } catch (...) {
    // Only frame and VBR data are cleared; the tag fields already read stay.
    FFrame = FrameData();
    FVBR = VBRData();
    return false;
  }
}

std::uint32_t TMPEGaudio::SampleRate() const { return FrameSampleRate(FFrame); }

std::int32_t TMPEGaudio::BitRate() const {
  if (FVBR.Found && FVBR.Frames > 0) {
    // The average bytes per frame, less the first frame's padding, turned back into kbit/s.
    // Example: 4,180,000 bytes over 10,000 frames is 418, minus 1 gives 417, and 417 × 44100 / 144
    // / 1000 = 127.7, which rounds to 128.
    const double perFrame = static_cast<double>(FVBR.Bytes) / FVBR.Frames - FramePadding(FFrame);
    return platform::Round32(perFrame * SampleRate() / FrameCoefficient(FFrame) / 1000);
  }
  return FrameBitRate(FFrame);
}

std::string TMPEGaudio::ChannelMode() const { return MPEG_CM_MODE[std::min<std::uint8_t>(FFrame.ModeID, 4)]; }

double TMPEGaudio::Duration() const {
  if (!FFrame.Found) return 0;
  const std::uint32_t rate = SampleRate();
  if (FVBR.Found && FVBR.Frames > 0) {
    // The coefficient times 8 is samples per frame; example: 10,000 frames × 1152 / 44100 ≈ 261.2
    // s.
    return rate == 0 ? 0 : static_cast<double>(FrameCoefficient(FFrame)) * FVBR.Frames * 8 / rate;
  }
  const std::uint16_t bitRate = FrameBitRate(FFrame);
  if (bitRate == 0) return 0;
  // Constant bit rate: the audio bytes after the first frame's offset, excluding both tags;
  // example: 4,000,000 bytes at 128 kbit/s gives 4,000,000 / 128 / 1000 × 8 = 250 s.
  const std::int64_t audio =
      FFileLength - FID3v2->Size() - (FID3v1->Exists() ? 128 : 0) - static_cast<std::int64_t>(FFrame.Position);
  return static_cast<double>(audio) / bitRate / 1000 * 8;
}

bool TMPEGaudio::Valid() const {
  const std::int32_t bitRate = BitRate();
  // Requires a found frame, a bit rate from 8 to 448 kbit/s and at least a tenth of a second.
  return FFrame.Found && bitRate >= 8 && bitRate <= 448 && Duration() >= 0.1;
}

}  // namespace music
