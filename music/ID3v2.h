// The ID3v2 tag (versions 2.2, 2.3 and 2.4) at the start of an MP3 file: the frames that
// name the piece, read as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/toolkit/Classes.h"

namespace music {

class TID3v2 {
 public:
  TID3v2() { ResetData(); }

  void ResetData();
  // True when the file could be read, whether or not it has a tag; false on a file error
  // (also a file shorter than a tag header). Never throws.
  bool ReadFromFile(std::string_view FileName);
  // The same over any stream: the tag starts at the stream's first byte.
  bool ReadFromStream(platform::TStream& Source);

  bool Exists() const { return FExists; }
  // The tag's major version (2, 3 or 4 for the tags read).
  std::uint8_t VersionID() const { return FVersionID; }
  // The whole tag in bytes, header and footer included; 0 when larger than the file.
  std::uint32_t Size() const { return FSize; }
  const std::string& Title() const { return FTitle; }
  const std::string& Artist() const { return FArtist; }
  const std::string& Album() const { return FAlbum; }
  std::uint8_t Track() const { return FTrack; }
  const std::string& TrackString() const { return FTrackString; }
  const std::string& Year() const { return FYear; }
  const std::string& Genre() const { return FGenre; }
  const std::string& Comment() const { return FComment; }
  const std::string& Composer() const { return FComposer; }
  const std::string& Encoder() const { return FEncoder; }
  const std::string& Copyright() const { return FCopyright; }
  const std::string& Language() const { return FLanguage; }
  const std::string& Link() const { return FLink; }

 private:
  bool FExists = false;
  std::uint8_t FVersionID = 0;
  std::uint32_t FSize = 0;
  std::string FTitle, FArtist, FAlbum;
  std::uint8_t FTrack = 0;
  std::string FTrackString, FYear, FGenre, FComment, FComposer, FEncoder, FCopyright, FLanguage, FLink;
};

}  // namespace music
