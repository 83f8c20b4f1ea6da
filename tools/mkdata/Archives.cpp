/*
 * Builds a picture or wave collection in memory, with one item per entry in input order, and
 * copies each entry's name and settings onto it. The whole collection is then saved to Path in a
 * single call.
 */
#include "tools/mkdata/Archives.h"

#include "framework/devices/DXSounds.h"
#include "framework/display/DXDraws_pictures.h"

namespace mkdata {

void WritePictureArchive(const std::string& Path, const std::vector<PictureArchiveItem>& Items) {
  framework::TPictureCollection collection(nullptr);
  for (const auto& it : Items) {
    auto* item = static_cast<framework::TPictureCollectionItem*>(collection.Add());
    item->SetName(it.Name);
    // Items keeps ownership of the picture; only its pointer is handed to the item.
    item->Picture()->SetGraphic(it.Picture.get());
    item->SetPatternWidth(it.PatternWidth);
    item->SetPatternHeight(it.PatternHeight);
    item->SetSkipWidth(it.SkipWidth);
    item->SetSkipHeight(it.SkipHeight);
    item->SetTransparent(it.Transparent);
    item->SetTransparentColor(it.TransparentColor);
  }
  // Nothing is written until every item has been added.
  collection.SaveToFile(Path);
}

void WriteSoundArchive(const std::string& Path, const std::vector<SoundArchiveItem>& Items) {
  framework::TWaveCollection collection(nullptr);
  for (const auto& it : Items) {
    auto* item = static_cast<framework::TWaveCollectionItem*>(collection.Add());
    item->SetName(it.Name);
    item->SetWave(it.Wave.get());
    item->SetLooped(it.Looped);
    item->SetMaxPlayingCount(it.MaxPlayingCount);
  }
  collection.SaveToFile(Path);
}

}  // namespace mkdata
