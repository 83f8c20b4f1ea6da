#include "tools/mkdata/Archives.h"

#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"
#include "tools/mkdata/Raster.h"

namespace mkdata {

namespace {

std::string Digest(platform::TMemoryStream& S) {
  const auto* p = reinterpret_cast<const char*>(S.Memory());
  return platform::Format("%016llx", static_cast<unsigned long long>(
                                         HashName(std::string_view(p, static_cast<std::size_t>(S.Size())))));
}

void Save(const std::string& Path, const std::string& Text) {
  if (!platform::WriteFileAtomically(Path, Text))
    throw platform::EFCreateError(platform::Format("Cannot create file \"%s\"", Path.c_str()));
}

}  // namespace

void WritePictureArchive(const std::string& Path, const std::vector<PictureArchiveItem>& Items) {
  std::string out = "placeholder picture collection\n";
  for (const auto& it : Items) {
    platform::TMemoryStream bmp;
    it.Picture->SaveToStream(bmp);
    out += platform::Format("%s %dx%d pattern %dx%d skip %dx%d transparent %d colour %06x bmp %lld %s\n",
                            it.Name.c_str(), it.Picture->Width(), it.Picture->Height(), it.PatternWidth,
                            it.PatternHeight, it.SkipWidth, it.SkipHeight, it.Transparent ? 1 : 0,
                            static_cast<unsigned>(it.TransparentColor), static_cast<long long>(bmp.Size()),
                            Digest(bmp).c_str());
  }
  Save(Path, out);
}

void WriteSoundArchive(const std::string& Path, const std::vector<SoundArchiveItem>& Items) {
  std::string out = "placeholder wave collection\n";
  for (const auto& it : Items) {
    platform::TMemoryStream riff;
    it.Wave->SaveToStream(riff);
    out += platform::Format("%s looped %d max %d wave %lld %s\n", it.Name.c_str(), it.Looped ? 1 : 0,
                            it.MaxPlayingCount, static_cast<long long>(riff.Size()), Digest(riff).c_str());
  }
  Save(Path, out);
}

}  // namespace mkdata
