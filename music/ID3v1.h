// The 128-byte ID3v1 tag at the end of an MP3 file (versions 1.0 and 1.1).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/toolkit/Classes.h"

namespace music {

constexpr int MAX_MUSIC_GENRES = 148;
// The ID3v1 genre list with its extensions, spelled as that list spells them.
extern const std::array<const char*, MAX_MUSIC_GENRES> MusicGenre;

constexpr std::uint8_t TAG_VERSION_1_0 = 1;
constexpr std::uint8_t TAG_VERSION_1_1 = 2;

class TID3v1 {
 public:
  TID3v1() { ResetData(); }

  void ResetData();
  // True when the file could be read, whether or not it has a tag; false on a file error
  // (also a file shorter than a tag). Never throws.
  bool ReadFromFile(std::string_view FileName);
  // The same over any stream: the tag is the stream's last 128 bytes.
  bool ReadFromStream(platform::TStream& Source);

  bool Exists() const { return FExists; }
  std::uint8_t VersionID() const { return FVersionID; }
  const std::string& Title() const { return FTitle; }
  const std::string& Artist() const { return FArtist; }
  const std::string& Album() const { return FAlbum; }
  const std::string& Year() const { return FYear; }
  const std::string& Comment() const { return FComment; }
  std::uint8_t Track() const { return FTrack; }
  std::uint8_t GenreID() const { return FGenreID; }
  // The genre's name, empty when GenreID is past the list (255: none).
  std::string Genre() const;

 private:
  bool FExists = false;
  std::uint8_t FVersionID = TAG_VERSION_1_0;
  std::string FTitle, FArtist, FAlbum, FYear, FComment;
  std::uint8_t FTrack = 0;
  std::uint8_t FGenreID = 255;
};

}  // namespace music
