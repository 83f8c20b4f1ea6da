// The archive boundary. mkdata hands every finished picture and sound to these two
// functions; they are the only place that knows how an archive is written.
//
// The production writers of picture collections and wave collections do not exist yet, so
// for now both write a plain-text placeholder instead of an archive: one line per item
// with its properties and a digest of its BMP or RIFF image (made by the production
// TDIB and TWave writers), which is enough to compare two runs byte for byte. They will call
// the collection writers (TPictureCollection / TWaveCollection SaveToFile) once those exist.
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
