/*
 * Checks a game data folder against the manifest: CheckDataFolder counts every manifest name and
 * passes each archive and loose file to a TChecker, which appends to the shared TCheckReport
 * through Missing or Problem. Archives are loaded with the game's own picture and wave collections
 * inside CheckArchive, which looks up each entry by name and runs the matching CheckPicture or
 * CheckSound. Loose files are located with the game's path rules; MP3 files pass the music
 * player's header reader and then a full mpg123 decode, and TTF files are checked by their leading
 * tag. Exceptions from loading or checking are turned into problem lines, so one bad archive or
 * entry does not stop the rest of the run.
 */
#include "tools/checkdata/CheckData.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include <mpg123.h>

#include "framework/devices/DXSounds.h"
#include "framework/display/DIB.h"
#include "framework/display/DXDraws_pictures.h"
#include "music/MPEGaudio.h"
#include "platform/core/Paths.h"
#include "platform/core/SysUtils.h"
#include "platform/gdi/Canvas.h"
#include "platform/gdi/ColorConverter.h"
#include "tools/common/ToolSupport.h"

namespace checkdata {

using namespace framework;
using namespace platform;

// Missing is printed as a bare number, while names and problems go through tools::Counted with
// their nouns.
std::string TCheckReport::Summary() const {
  return "checked " + tools::Counted(Names, "name") + ", " + std::to_string(Missing) + " missing, " +
         tools::Counted(Problems, "problem");
}

namespace {

// Holds the report and the expected-frames function by reference, so both must outlive the
// checker; it is only created inside CheckDataFolder.
class TChecker {
 public:
  TChecker(TCheckReport& R, std::string Dir, const TExpectedFrames& Expected)
      : FReport(R), FDir(std::move(Dir)), FExpected(Expected) {}

  // Missing and Problem both add a report line; only the counter they raise differs.
  void Missing(const std::string& Where, const std::string& Why = "missing") {
    FReport.Lines.push_back(Where + ": " + Why);
    ++FReport.Missing;
  }
  void Problem(const std::string& Where, const std::string& What) {
    FReport.Lines.push_back(Where + ": " + What);
    ++FReport.Problems;
  }

  // The file as the game opens it: '\' for '/', found whatever the case of each part.
  // Empty when no such file exists.
  std::string Locate(const std::string& Relative) const {
    // A slash is added only when the folder lacks one, so "data" and "data/" give the same path;
    // an empty folder leaves the path relative.
    std::string path = FDir;
    if (!path.empty() && path.back() != '/') path += '/';
    path += NativePath(Relative);
    return FileExists(path) ? ResolvePath(path) : std::string();
  }

  void CheckPictures(const game::TManifestArchive& A);
  void CheckSounds(const game::TManifestArchive& A);
  void CheckFile(const std::string& Relative);

 private:
  void CheckPicture(const std::string& Where, const game::TManifestPicture& E, TPictureCollectionItem& Item);
  void CheckSound(const std::string& Where, const game::TManifestSound& E, TWaveCollectionItem& Item);
  template <class TCollectionType, class TEntry, class TCheck>
  void CheckArchive(const game::TManifestArchive& A, const std::vector<TEntry>& Entries, TCheck Check);

  void CheckMusic(const std::string& Relative, const std::string& Path);

  TCheckReport& FReport;
  std::string FDir;
  const TExpectedFrames& FExpected;
};

// Formats the red, green and blue bytes of a COLORREF as #RRGGBB.
std::string Hex(COLORREF C) { return Format("#%02X%02X%02X", GetRValue(C), GetGValue(C), GetBValue(C)); }

// The manifest keeps 0xRRGGBB while a COLORREF keeps red in its low byte, so 0xFF0080 becomes
// RGB(0xFF, 0x00, 0x80).
COLORREF ManifestKey(std::uint32_t RRGGBB) {
  return RGB(static_cast<BYTE>(RRGGBB >> 16), static_cast<BYTE>(RRGGBB >> 8), static_cast<BYTE>(RRGGBB));
}

// The picture's pixels as a 24-bit bitmap: the item's own when it is one, else the
// picture drawn onto a fresh one (palettes, bit fields and other graphics all through the
// one colour conversion, as a surface load does).
const TDIB* TrueColourPixels(TGraphic* Graphic, std::unique_ptr<TDIB>& Holder) {
  // A 24-bit bitmap is used directly only when it has readable pixel memory; otherwise the graphic
  // is redrawn into a new bitmap owned by Holder, and the result is valid only while Holder lives.
  if (auto* dib = dynamic_cast<TDIB*>(Graphic); dib && dib->BitCount() == 24 && dib->ScanLineReadOnly(0))
    return dib;
  Holder = std::make_unique<TDIB>();
  Holder->SetSize(Graphic->Width(), Graphic->Height(), 24);
  Holder->Canvas()->Draw(0, 0, Graphic);
  return Holder.get();
}

void TChecker::CheckPicture(const std::string& Where, const game::TManifestPicture& E, TPictureCollectionItem& Item) {
  // Every later step needs pixels, so a missing graphic ends the check here.
  if (!Item.HasGraphic()) {
    Problem(Where, "no picture");
    return;
  }
  if (Item.GetWidth() != E.CellWidth || Item.GetHeight() != E.CellHeight)
    Problem(Where, Format("cells of %dx%d, %dx%d wanted", Item.GetWidth(), Item.GetHeight(), E.CellWidth,
                          E.CellHeight));
  const std::int64_t cells = Item.CellCount();
  // Only too few cells is a problem; extra cells are accepted.
  if (cells < E.Cells) Problem(Where, Format("%s, %d wanted", tools::Counted(cells, "cell"), E.Cells));

  const COLORREF key = ManifestKey(E.Key);
  // Opaque entries need no key, and the pixel scan is skipped as well.
  if (E.Opaque) {
    if (Item.Transparent()) Problem(Where, "drawn with a colour key, but the picture is opaque");
    return;
  }
  if (!Item.Transparent()) {
    Problem(Where, Format("drawn without a colour key, %s wanted", Hex(key).c_str()));
    return;
  }
  // The top byte of the converted colour is masked off before comparing. A wrong key is reported,
  // but the scan continues with the item's own key, because that is the key the display uses.
  const COLORREF itemKey = ColorToRGB(Item.TransparentColor()) & 0xFFFFFF;
  if (itemKey != key) Problem(Where, Format("colour key %s, %s wanted", Hex(itemKey).c_str(), Hex(key).c_str()));

  // Every cell the item cuts, as the display's 16-bit surfaces will hold it: a pixel that
  // is not the key but lands on the key's RGB565 value would be drawn as a hole.
  TPicture* picture = Item.Picture();
  std::unique_ptr<TDIB> holder;
  const TDIB* pixels = TrueColourPixels(picture->Graphic(), holder);
  // Red, green and blue masks of a 5-6-5 sixteen-bit surface.
  const TColorConverter rgb565(16, 0xF800, 0x07E0, 0x001F);
  const DWORD key565 = rgb565.FromColorRef(itemKey);
  // Only pixels inside cells are scanned, so skip gaps between cells cannot raise a false hit.
  const TPatternLayout layout = MakePatternLayout(picture->Width(), picture->Height(), Item.GetWidth(),
                                                  Item.GetHeight(), Item.SkipWidth(), Item.SkipHeight(), true);
  std::int64_t hits = 0;
  int firstCell = -1, firstX = 0, firstY = 0;
  for (std::size_t c = 0; c < layout.Cells.size(); ++c) {
    const TRect& r = layout.Cells[c].Rect;
    for (int y = r.Top; y < r.Bottom; ++y) {
      const std::uint8_t* row = pixels->ScanLineReadOnly(y);
      for (int x = r.Left; x < r.Right; ++x) {
        // Bitmap rows are stored blue, green, red.
        const COLORREF px = RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        // Pixels exactly on the key are intended holes; only other colours that convert to the
        // key's 16-bit value count.
        if (px == itemKey || rgb565.FromColorRef(px) != key565) continue;
        // The first hit's cell and position are kept for the message; later hits are only counted.
        if (hits++ == 0) firstCell = static_cast<int>(c), firstX = x, firstY = y;
      }
    }
  }
  if (hits)
    Problem(Where, Format("%s would turn transparent on the 16-bit display, the first in cell %d at %d,%d",
                          tools::Counted(hits, "pixel"), firstCell, firstX, firstY));
}

// Loads an archive of either kind and hands every manifest entry it holds to Check; an
// absent archive reports each of its entries as missing, and so does an unreadable one for
// the entries it did not get to (the items read before the fault stay and are checked).
template <class TCollectionType, class TEntry, class TCheck>
void TChecker::CheckArchive(const game::TManifestArchive& A, const std::vector<TEntry>& Entries, TCheck Check) {
  // An empty path means no archive was found; the collection is then left empty, so every entry
  // falls through to Missing with "(no archive)".
  const std::string path = Locate(A.Path);
  const std::string archive = NativePath(A.Path);
  TCollectionType collection(nullptr);
  std::string absent = path.empty() ? "missing (no archive)" : "missing";
  if (!path.empty()) {
    try {
      collection.LoadFromFile(path);
    } catch (const std::exception& e) {
      Problem(archive, e.what());
      // Items read before the fault stay in the collection and are still checked; only the rest
      // are reported missing.
      absent = "missing (archive unreadable)";
    }
  }
  for (const auto& e : Entries) {
    const std::string where = archive + ": " + e.Name;
    const int i = collection.IndexOfName(e.Name);
    if (i < 0) {
      Missing(where, absent);
      continue;
    }
    try {
      // A throwing check becomes a problem for this entry alone, and the loop goes on to the next
      // one.
      Check(where, e, collection, i);
    } catch (const std::exception& ex) {
      Problem(where, ex.what());
    }
  }
}

void TChecker::CheckPictures(const game::TManifestArchive& A) {
  // The lambda adapts the item type so CheckArchive can call both kinds of check in the same way.
  CheckArchive<TPictureCollection>(A, A.Pictures,
                                   [this](const std::string& Where, const game::TManifestPicture& E,
                                          TPictureCollection& Collection, int Index) {
                                     CheckPicture(Where, E, *Collection.GetItem(Index));
                                   });
}

void TChecker::CheckSounds(const game::TManifestArchive& A) {
  CheckArchive<TWaveCollection>(A, A.Sounds, [this](const std::string& Where, const game::TManifestSound& E,
                                                    TWaveCollection& Collection, int Index) {
    CheckSound(Where, E, *Collection.Items(Index));
  });
}

void TChecker::CheckSound(const std::string& Where, const game::TManifestSound& E, TWaveCollectionItem& Item) {
  if (Item.Looped() != E.Looped)
    Problem(Where, Format("loop flag %d, %d wanted", Item.Looped() ? 1 : 0, E.Looped ? 1 : 0));
  if (Item.MaxPlayingCount() != E.MaxPlayingCount)
    Problem(Where, Format("playing limit %d, %d wanted", Item.MaxPlayingCount(), E.MaxPlayingCount));
  // A buffer is made from the format block and the samples: both must be usable.
  const TWave* wave = Item.Wave();
  // The format is zeroed first, so a format block shorter than PCMWAVEFORMAT leaves every field at
  // zero and fails the PCM test below.
  WAVEFORMATEX f{};
  if (wave->FormatSize() >= static_cast<std::int32_t>(PCMWAVEFORMAT_SIZE))
    std::memcpy(&f, wave->FormatBlock(), PCMWAVEFORMAT_SIZE);
  // With a block align of zero, a single byte counts as enough samples; the format test then
  // reports it.
  if (wave->Size() < std::max<std::int32_t>(f.nBlockAlign, 1))
    Problem(Where, "no samples");
  else if (f.wFormatTag != WAVE_FORMAT_PCM || f.nChannels == 0 || f.nSamplesPerSec == 0 || f.nBlockAlign == 0)
    Problem(Where, "no usable PCM format");
}

void TChecker::CheckFile(const std::string& Relative) {
  const std::string path = Locate(Relative);
  const std::string where = NativePath(Relative);
  if (path.empty()) {
    Missing(where);
    return;
  }
  // With no dot, rfind gives npos, min turns it into the string's size, and the extension is
  // empty; files of other extensions are checked only for existence.
  const std::string ext = LowerCase(Relative.substr(std::min(Relative.size(), Relative.rfind('.'))));
  if (ext == ".mp3") {
    CheckMusic(Relative, path);
  } else if (ext == ".ttf") {
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
      Problem(where, "cannot be read");
    else if (const std::string fault = FontFault(bytes); !fault.empty())
      Problem(where, fault);
  }
}

void TChecker::CheckMusic(const std::string& Relative, const std::string& Path) {
  const std::string where = NativePath(Relative);
  // The music player's own reader: a frame followed by another, a usable bit rate and at
  // least a tenth of a second. (Its tag readers refuse a file too short for a tag.)
  music::TMPEGaudio mp3;
  // The header reader runs first because a file it rejects would not play, and decoding it further
  // would add nothing.
  if (!mp3.ReadFromFile(Path) || !mp3.Valid()) {
    Problem(where, "not a valid MPEG audio file");
    return;
  }
  // The headers say little of the rest: a file cut short passes them. Decode it all.
  const TDecodedMp3 d = DecodeMp3(Path);
  if (!d.Fault.empty()) {
    Problem(where, d.Fault);
    return;
  }
  // An empty function or a -1 answer skips the length check; 2646000 frames at 44100 Hz are
  // printed as 60.000 s.
  const std::int64_t want = FExpected ? FExpected(Relative) : -1;
  if (want >= 0 && d.Frames != want)
    Problem(where, Format("decodes to %.3f s, %.3f s made", static_cast<double>(d.Frames) / static_cast<double>(d.Rate),
                          static_cast<double>(want) / static_cast<double>(d.Rate)));
}

}  // namespace

TDecodedMp3 DecodeMp3(const std::string& Path) {
  // mpg123_init runs once per process; its result is reused as the starting error code on every
  // call.
  static const int initialised = mpg123_init();
  TDecodedMp3 out;
  int error = initialised;
  mpg123_handle* mh = error == MPG123_OK ? mpg123_new(nullptr, &error) : nullptr;
  if (!mh) {
    out.Fault = Format("cannot be decoded (%s)", mpg123_plain_strerror(error));
    return out;
  }
  // Closes and deletes the handle on every return from here on.
  struct TFree {
    mpg123_handle* H;
    ~TFree() {
      mpg123_close(H);
      mpg123_delete(H);
    }
  } release{mh};
  // Gapless: the encoder's delay and padding, as its info frame gives them, are dropped.
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  int channels = 0, encoding = 0;
  if (mpg123_open(mh, Path.c_str()) != MPG123_OK || mpg123_getformat(mh, &out.Rate, &channels, &encoding) != MPG123_OK) {
    out.Fault = Format("cannot be decoded (%s)", mpg123_strerror(mh));
    return out;
  }
  // Bytes per sample frame: 16-bit stereo gives 2 × 2 = 4, so 1,058,400 decoded bytes are 264,600
  // frames, six seconds at 44100 Hz.
  const std::int64_t frameBytes = static_cast<std::int64_t>(channels) * mpg123_encsize(encoding);
  std::vector<unsigned char> buf(1 << 16);
  std::int64_t bytes = 0;
  for (;;) {
    std::size_t done = 0;
    const int r = mpg123_read(mh, buf.data(), buf.size(), &done);
    // Bytes are added before the result is tested, so the last partial buffer delivered with
    // MPG123_DONE is counted.
    bytes += static_cast<std::int64_t>(done);
    if (r == MPG123_DONE) break;
    // A repeat of the same format is allowed; any change of rate, channels or encoding makes the
    // length meaningless and is reported.
    if (r == MPG123_NEW_FORMAT) {
      long rate = 0;
      int ch = 0, enc = 0;
      mpg123_getformat(mh, &rate, &ch, &enc);
      if (rate != out.Rate || ch != channels || enc != encoding) {
        out.Fault = "changes its sample format part way";
        return out;
      }
    } else if (r != MPG123_OK) {
      out.Fault = Format("cannot be decoded to its end (%s)", mpg123_strerror(mh));
      return out;
    }
  }
  // The frameBytes guard avoids dividing by zero when the format reports no channels or size.
  out.Frames = frameBytes > 0 ? bytes / frameBytes : 0;
  if (out.Frames == 0) out.Fault = "decodes to no sound";
  return out;
}

std::string FontFault(std::string_view B) {
  // Only the first four bytes are examined after this length test; the rest of the file is not
  // parsed.
  if (B.size() < 12) return "not a font file";
  const std::string_view tag = B.substr(0, 4);
  if (tag == std::string_view("\0\1\0\0", 4) || tag == "true" || tag == "OTTO" || tag == "ttcf") return {};
  return "not a font file";
}

TCheckReport CheckDataFolder(const game::TDataManifest& Manifest, const std::string& DataDir,
                             const TExpectedFrames& Expected) {
  // Every manifest entry and file adds one to Names, whether it is found or not.
  TCheckReport r;
  TChecker checker(r, DataDir, Expected);
  for (const auto& a : Manifest.Archives) {
    // Any archive kind other than Pictures is checked as a sound archive.
    if (a.Kind == game::TManifestArchiveKind::Pictures) {
      r.Names += static_cast<int>(a.Pictures.size());
      checker.CheckPictures(a);
    } else {
      r.Names += static_cast<int>(a.Sounds.size());
      checker.CheckSounds(a);
    }
  }
  for (const auto& f : Manifest.Files) {
    ++r.Names;
    checker.CheckFile(f);
  }
  return r;
}

}  // namespace checkdata
