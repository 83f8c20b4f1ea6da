// MPEG audio files: the first frame, a Xing or VBRI header, the encoder's mark near the
// end, and the ID3 tags around the audio. From them: sample rate, bit rate, channel mode,
// duration, and whether the file is one the player should take.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "music/ID3v1.h"
#include "music/ID3v2.h"
#include "platform/toolkit/Classes.h"

namespace music {

// Header field values.
constexpr std::uint8_t MPEG_VERSION_2_5 = 0;
constexpr std::uint8_t MPEG_VERSION_UNKNOWN = 1;
constexpr std::uint8_t MPEG_VERSION_2 = 2;
constexpr std::uint8_t MPEG_VERSION_1 = 3;

constexpr std::uint8_t MPEG_LAYER_UNKNOWN = 0;
constexpr std::uint8_t MPEG_LAYER_III = 1;
constexpr std::uint8_t MPEG_LAYER_II = 2;
constexpr std::uint8_t MPEG_LAYER_I = 3;

constexpr std::uint8_t MPEG_CM_STEREO = 0;
constexpr std::uint8_t MPEG_CM_JOINT_STEREO = 1;
constexpr std::uint8_t MPEG_CM_DUAL_CHANNEL = 2;
constexpr std::uint8_t MPEG_CM_MONO = 3;
constexpr std::uint8_t MPEG_CM_UNKNOWN = 4;

extern const char* const MPEG_CM_MODE[5];

// Bytes searched for the first frame, and the window that may start it.
constexpr std::size_t MAX_MPEG_FRAME_LENGTH = 1729;
constexpr std::size_t MPEG_SEARCH_BLOCK = 3458;

struct VBRData {
  bool Found = false;
  std::string ID;  // "Xing" or "VBRI"
  std::uint32_t Frames = 0;
  std::uint32_t Bytes = 0;
  std::uint8_t Scale = 0;
  std::string VendorID;  // up to 8 characters
};

struct FrameData {
  bool Found = false;
  std::uint32_t Position = 0;  // offset in the block searched
  std::uint16_t Size = 0;      // frame length in bytes
  std::uint8_t Data[4] = {};
  std::uint8_t VersionID = MPEG_VERSION_UNKNOWN;
  std::uint8_t LayerID = MPEG_LAYER_UNKNOWN;
  bool ProtectionBit = false;
  std::uint8_t BitRateID = 0;
  std::uint8_t SampleRateID = 3;
  bool PaddingBit = false;
  bool PrivateBit = false;
  std::uint8_t ModeID = MPEG_CM_UNKNOWN;
  std::uint8_t ModeExtensionID = 4;
  bool CopyrightBit = false;
  bool OriginalBit = false;
  std::uint8_t EmphasisID = 2;
};

// The frame-header test on four bytes.
bool IsFrameHeader(const std::uint8_t* b);
// Splits a header that passed the test into its fields (Found and Position untouched).
void DecodeHeader(const std::uint8_t* b, FrameData& Frame);
// Table values for a decoded header: kbit/s and Hz, 0 for reserved combinations.
std::uint16_t FrameBitRate(const FrameData& Frame);
std::uint32_t FrameSampleRate(const FrameData& Frame);
// Samples per frame / 8: the factor that turns bit rate over sample rate into bytes per frame.
std::uint8_t FrameCoefficient(const FrameData& Frame);
// Padding bytes added by PaddingBit (4 for Layer I).
std::uint8_t FramePadding(const FrameData& Frame);
// Frame length in bytes, 0 when bit rate or sample rate is reserved.
std::uint16_t FrameLength(const FrameData& Frame);

// Searches a block of bytes for the first frame followed by a second one, and reads a
// Xing or VBRI header behind it. Returns false when there is none.
bool FindFrame(const std::uint8_t* Data, std::size_t Size, FrameData& Frame, VBRData& VBR);

class TMPEGaudio {
 public:
  TMPEGaudio();
  ~TMPEGaudio();
  TMPEGaudio(const TMPEGaudio&) = delete;
  TMPEGaudio& operator=(const TMPEGaudio&) = delete;

  void ResetData();
  // True when the file could be read (also when it holds no frame); false on a file error.
  // Never throws.
  bool ReadFromFile(std::string_view FileName);
  bool ReadFromStream(platform::TStream& Source);

  std::int64_t FileLength() const { return FFileLength; }
  const std::string& VendorID() const { return FVendorID; }
  const VBRData& VBR() const { return FVBR; }
  const FrameData& Frame() const { return FFrame; }
  TID3v1& ID3v1() { return *FID3v1; }
  TID3v2& ID3v2() { return *FID3v2; }
  const TID3v1& ID3v1() const { return *FID3v1; }
  const TID3v2& ID3v2() const { return *FID3v2; }

  std::uint32_t SampleRate() const;
  // kbit/s: the VBR header's average when it counts frames, else the first frame's.
  std::int32_t BitRate() const;
  // "Stereo", "Joint Stereo", "Dual Channel", "Mono" or "Unknown".
  std::string ChannelMode() const;
  // Seconds.
  double Duration() const;
  // A frame was found, its bit rate is 8..448 kbit/s and the file plays at least 0.1 s.
  bool Valid() const;

 private:
  std::int64_t FFileLength = 0;
  std::string FVendorID;
  VBRData FVBR;
  FrameData FFrame;
  std::unique_ptr<TID3v1> FID3v1;
  std::unique_ptr<TID3v2> FID3v2;
};

}  // namespace music
