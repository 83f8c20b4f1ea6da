// Ogg Vorbis files: the identification and comment headers of the first two pages and the
// granule position of the last page; an ID3v2 tag in front of the stream is stepped over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/toolkit/Classes.h"

namespace music {

class TOggVorbis {
 public:
  TOggVorbis() { ResetData(); }

  void ResetData();
  // True when the file could be read and starts (after any ID3v2 tag) with a Vorbis
  // identification header; false otherwise. Never throws.
  bool ReadFromFile(std::string_view FileName);
  bool ReadFromStream(platform::TStream& Source);

  std::int64_t FileSize() const { return FFileSize; }
  std::uint8_t ChannelModeID() const { return FChannelModeID; }
  std::uint32_t SampleRate() const { return FSampleRate; }
  std::uint16_t BitRateNominal() const { return FBitRateNominal; }
  std::int32_t Samples() const { return FSamples; }
  std::uint32_t ID3v2Size() const { return FID3v2Size; }
  const std::string& Title() const { return FTitle; }
  const std::string& Artist() const { return FArtist; }
  const std::string& Album() const { return FAlbum; }
  const std::string& Date() const { return FDate; }
  const std::string& Genre() const { return FGenre; }
  const std::string& Comment() const { return FComment; }
  const std::string& Vendor() const { return FVendor; }
  std::uint8_t Track() const { return FTrack; }

  // Seconds: from the last granule position, else estimated from the nominal bit rate.
  double Duration() const;
  // kbit/s over the whole stream.
  std::int32_t BitRate() const;
  bool Valid() const;

 private:
  std::int64_t FFileSize = 0;
  std::uint8_t FChannelModeID = 0;
  std::uint32_t FSampleRate = 0;
  std::uint16_t FBitRateNominal = 0;
  std::int32_t FSamples = 0;
  std::uint32_t FID3v2Size = 0;
  std::string FTitle, FArtist, FAlbum, FDate, FGenre, FComment, FVendor;
  std::uint8_t FTrack = 0;
};

}  // namespace music
