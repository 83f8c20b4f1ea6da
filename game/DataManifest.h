// The data manifest: every picture, sound, music file and font that the game looks up by
// name, with the archive that holds it, its cell size and cell count and its colour key
// (pictures), or its loop flag and playing limit (sounds). The text is game/data/manifest.txt,
// compiled in; the game takes its names from here, mkdata makes every entry and checkdata
// checks them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/SysUtils.h"

namespace game {

// Raised for a manifest text that does not parse; the message names the line.
class EDataManifestError : public platform::Exception {
 public:
  using Exception::Exception;
};

struct TManifestPicture {
  std::string Name;
  std::int32_t CellWidth = 0;
  std::int32_t CellHeight = 0;
  std::int32_t Cells = 0;
  std::uint32_t Key = 0;  // transparent colour as 0xRRGGBB
  bool Opaque = false;    // drawn without the colour key
  int Line = 0;           // in the manifest text
};

struct TManifestSound {
  std::string Name;
  bool Looped = false;
  std::int32_t MaxPlayingCount = 0;  // 0: no limit
  int Line = 0;
};

enum class TManifestArchiveKind { Pictures, Sounds };

struct TManifestArchive {
  TManifestArchiveKind Kind = TManifestArchiveKind::Pictures;
  std::string Path;  // relative to the data folder, with '\' as the game writes it
  std::string List;  // the image list or wave list the game loads it into
  std::vector<TManifestPicture> Pictures;  // in archive order
  std::vector<TManifestSound> Sounds;

  // Index of the entry with that name, without regard to case; -1 when absent.
  int FindPictureIndex(std::string_view Name) const;
  int FindSoundIndex(std::string_view Name) const;
};

struct TDataManifest {
  std::vector<TManifestArchive> Archives;
  std::vector<std::string> Files;  // music, the font and the setup program's title picture

  // The setup program's title picture: the file entry named "title.jpg" (in any folder,
  // without regard to case), as written there; "" when there is none. Its path is the
  // manifest's alone: mkdata draws it and the setup dialog shows it from there.
  std::string TitlePicture() const;

  // By archive path or list name, without regard to case; nullptr when absent.
  const TManifestArchive* FindArchive(std::string_view PathOrList) const;
  // By name within the archive found as above, without regard to case; nullptr when absent.
  const TManifestPicture* FindPicture(std::string_view PathOrList, std::string_view Name) const;
  const TManifestSound* FindSound(std::string_view PathOrList, std::string_view Name) const;
  std::size_t PictureCount() const;
  std::size_t SoundCount() const;
};

// Parses a manifest text. Raises EDataManifestError "Manifest line %d: %s" for an entry
// outside a section, an unknown section, a missing or bad field, a size or count that is
// not positive, and a name given twice in one archive (case-insensitive).
TDataManifest ParseDataManifest(std::string_view Text);

// The manifest compiled into the program, parsed once.
const TDataManifest& DataManifest();

}  // namespace game
