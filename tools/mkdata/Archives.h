// The archive boundary. mkdata hands every finished picture and sound to these two
// functions; they are the only place that knows how an archive is written: through the
// production writers of picture collections and wave collections (the same resource-framed
// component streams the game reads), each file written whole and renamed into place.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/devices/Wave.h"
#include "framework/display/DIB.h"

namespace mkdata {

// One picture item of a picture collection.
struct PictureArchiveItem {
  std::string Name;
  std::unique_ptr<framework::TDIB> Picture;
  int PatternWidth = 0;
  int PatternHeight = 0;
  int SkipWidth = 0;
  int SkipHeight = 0;
  bool Transparent = true;
  platform::TColor TransparentColor = platform::clBlack;  // $00BBGGRR
};

// One sound item of a wave collection.
struct SoundArchiveItem {
  std::string Name;
  std::unique_ptr<framework::TWave> Wave;
  bool Looped = false;
  int MaxPlayingCount = 0;
};

// Both raise the file error of the class library when the file cannot be written.
void WritePictureArchive(const std::string& Path, const std::vector<PictureArchiveItem>& Items);
void WriteSoundArchive(const std::string& Path, const std::vector<SoundArchiveItem>& Items);

}  // namespace mkdata
