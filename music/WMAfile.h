// WMA files: the ASF header objects that give the stream's format, its bit rates and the
// texts of its content descriptions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/toolkit/Classes.h"

namespace music {

class TWMAfile {
 public:
  TWMAfile() { ResetData(); }

  void ResetData();
  // True when the file could be read and its header is valid; false otherwise (a file
  // error or a header that runs past the file's end included). Never throws.
  bool ReadFromFile(std::string_view FileName);
  bool ReadFromStream(platform::TStream& Source);

  bool Valid() const { return FValid; }
  std::int64_t FileSize() const { return FFileSize; }
  std::uint8_t ChannelModeID() const { return FChannelModeID; }
  std::uint32_t SampleRate() const { return FSampleRate; }
  // Seconds.
  double Duration() const { return FDuration; }
  // kbit/s.
  std::uint32_t BitRate() const { return FBitRate; }
  // The texts as the file holds them (UTF-16 there, UTF-8 here), trimmed.
  const std::string& Title() const { return FTitle; }
  const std::string& Artist() const { return FArtist; }
  const std::string& Album() const { return FAlbum; }
  const std::string& Year() const { return FYear; }
  const std::string& Genre() const { return FGenre; }
  const std::string& Comment() const { return FComment; }
  std::uint32_t Track() const { return FTrack; }

 private:
  bool FValid = false;
  std::int64_t FFileSize = 0;
  std::uint8_t FChannelModeID = 0;
  std::uint32_t FSampleRate = 0;
  double FDuration = 0;
  std::uint32_t FBitRate = 0;
  std::string FTitle, FArtist, FAlbum, FYear, FGenre, FComment;
  std::uint32_t FTrack = 0;
};

}  // namespace music
