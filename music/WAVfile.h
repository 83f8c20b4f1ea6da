// WAV files: the 44-byte canonical RIFF WAVE header.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/toolkit/Classes.h"

namespace music {

class TWAVfile {
 public:
  TWAVfile() { ResetData(); }

  void ResetData();
  // False only when 44 bytes cannot be read; a header of another kind reads as true with
  // Valid false. Never throws.
  bool ReadFromFile(std::string_view FileName);
  bool ReadFromStream(platform::TStream& Source);

  bool Valid() const { return FValid; }
  std::uint8_t ChannelModeID() const { return FChannelModeID; }
  std::uint32_t SampleRate() const { return FSampleRate; }
  std::uint8_t BitsPerSample() const { return FBitsPerSample; }
  // The RIFF chunk's size + 8, as the header states it.
  std::int64_t FileSize() const { return FFileSize; }
  // Seconds, from the stated size; 0 when the header is not valid.
  double Duration() const;

 private:
  bool FValid = false;
  std::uint8_t FChannelModeID = 0;
  std::uint32_t FSampleRate = 0;
  std::uint8_t FBitsPerSample = 0;
  std::int64_t FFileSize = 0;
};

}  // namespace music
