/*
 * Keeps one process-wide registry of graphic classes, file extensions, clipboard formats and
 * leading-byte signatures, and implements the base graphic and the picture that owns one graphic.
 * Each Register call replaces any entry with the same key. TPicture's loaders pick a class from
 * the registry, trying the content signature first and then the extension. They build the graphic
 * through its factory, let it read the data, and only then hand it to SetGraphic. SetGraphic
 * chains the held graphic's OnChange to the picture's OnChange, and the stored "Data" pairs a
 * length-prefixed class name with the graphic's own data.
 */
#include "platform/toolkit/Graphics.h"

#include <algorithm>
#include <map>

#include "platform/toolkit/Streaming.h"

namespace platform {

namespace {

// One registered extension, its dialog text and the class that loads it; Extension is stored
// lowered so ClassForExtension can compare exactly.
struct TFileFormat {
  std::string Extension;  // lower case, no dot
  std::string Description;
  std::string ClassName;
};

// Classes is keyed by exact name; the vectors are scanned in order, and registering drops an older
// entry with the same key first, so each extension, clipboard format or signature appears at most
// once.
struct TRegistry {
  std::map<std::string, TGraphicFactory> Classes;
  std::vector<TFileFormat> FileFormats;
  std::vector<std::pair<WORD, std::string>> ClipboardFormats;
  std::vector<std::pair<std::string, std::string>> Signatures;  // bytes, class
};

// Made on first use, so units may register from their static initialisers in any order.
TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

// The text after the last dot, lowered, or "" when there is no dot or the dot is in a directory
// part: "pics/Photo.JPG" gives "jpg", "dir.d/file" gives "", "name." gives "".
std::string ExtensionOf(std::string_view FileName) {
  const auto slash = FileName.find_last_of("/\\");
  const auto dot = FileName.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return LowerCase(FileName.substr(dot + 1));
}

}  // namespace

// TGraphic --------------------------------------------------------------------------------

void TGraphic::SetModified(bool Value) {
  // Only setting true notifies listeners, through Changed; clearing the flag is silent.
  if (Value) {
    Changed();
  } else {
    FModified = false;
  }
}

void TGraphic::Changed() {
  FModified = true;
  if (OnChange) OnChange(this);
}

void TGraphic::DefineProperties(TFiler* Filer) {
  if (!Filer) return;
  Filer->DefineBinaryProperty(
      "Data", [this](TStream& S) { ReadData(S); }, [this](TStream& S) { WriteData(S); }, !Empty());
}

void TGraphic::LoadFromFile(std::string_view FileName) {
  // The graphic's own LoadFromStream decides the format; no registry lookup happens here.
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(std::string_view FileName) {
  // Writing to memory first means a throwing SaveToStream never opens or touches the file.
  TMemoryStream stream;
  SaveToStream(stream);
  stream.SaveToFile(FileName);
}

// The base graphic accepts no clipboard formats, so both directions throw unless overridden.
void TGraphic::LoadFromClipboardFormat(WORD, HGLOBAL, HPALETTE) { throw EInvalidGraphic(SUnknownClipboardFormat); }

void TGraphic::SaveToClipboardFormat(WORD&, HGLOBAL&, HPALETTE&) { throw EInvalidGraphic(SUnknownClipboardFormat); }

// Class registry ----------------------------------------------------------------------------

void RegisterGraphicClass(const std::string& ClassName, TGraphicFactory Factory) {
  // Map assignment replaces an earlier factory under the same name.
  Registry().Classes[ClassName] = std::move(Factory);
}

void UnregisterGraphicClass(const std::string& ClassName) {
  Registry().Classes.erase(ClassName);
  // Also clears the class's extension, clipboard and signature entries, so the lookups stop naming
  // it.
  TPicture::UnregisterGraphicClass(ClassName);
}

bool GraphicClassRegistered(std::string_view ClassName) {
  return Registry().Classes.count(std::string(ClassName)) != 0;
}

std::unique_ptr<TGraphic> CreateGraphic(std::string_view ClassName) {
  auto& classes = Registry().Classes;
  auto it = classes.find(std::string(ClassName));
  // An unknown name and a registered but empty factory both give nullptr.
  if (it == classes.end() || !it->second) return nullptr;
  return it->second();
}

// TPicture ----------------------------------------------------------------------------------

TPicture::~TPicture() = default;

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

// Builds a fresh instance of Value's class and assigns from Value, so the caller's object is never
// adopted. A class not registered by name throws EInvalidGraphic before the current graphic is
// touched.
void TPicture::SetGraphic(TGraphic* Value) {
  std::unique_ptr<TGraphic> copy;
  if (Value) {
    copy = CreateGraphic(Value->ClassName());
    if (!copy) throw EInvalidGraphic(Format(SUnknownExtension, Value->ClassName()));
    copy->Assign(Value);
  }
  SetGraphic(std::move(copy));
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> Value) {
  FGraphic = std::move(Value);
  // Any OnChange handler already on the graphic is replaced by this forwarder to the picture.
  if (FGraphic) FGraphic->OnChange = [this](TGraphic*) { Changed(); };
  // Fires for a null Value too, so emptying the picture notifies.
  Changed();
}

void TPicture::Assign(TPersistent* Source) {
  if (!Source) {
    SetGraphic(std::unique_ptr<TGraphic>());
  } else if (auto* p = dynamic_cast<TPicture*>(Source)) {
    // Self-assignment is skipped; another picture's graphic goes through the copying overload, so
    // the two pictures hold separate objects.
    if (p != this) SetGraphic(p->Graphic());
  } else if (auto* g = dynamic_cast<TGraphic*>(Source)) {
    SetGraphic(g);
  } else {
    TPersistent::Assign(Source);
  }
}

void TPicture::LoadFromStream(TStream& Stream, std::string_view ExtensionHint) {
  // Peeks at most 16 bytes, then rewinds so the chosen graphic reads from the start; signatures
  // longer than 16 bytes cannot match here.
  const std::int64_t start = Stream.Position();
  std::uint8_t head[16] = {};
  const std::int64_t got = Stream.Read(head, sizeof head);
  Stream.SetPosition(start);
  std::string cls = ClassForContent(head, static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
  // A file whose bytes match a registered signature loads by that class whatever its extension.
  if (cls.empty()) cls = ClassForExtension(ExtensionHint);
  std::unique_ptr<TGraphic> graphic = cls.empty() ? nullptr : CreateGraphic(cls);
  if (!graphic) throw EInvalidGraphic(Format(SUnknownExtension, std::string(ExtensionHint)));
  // Loading before SetGraphic leaves the current graphic in place if the load throws.
  graphic->LoadFromStream(Stream);
  SetGraphic(std::move(graphic));
}

void TPicture::LoadFromFile(std::string_view FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream, ExtensionOf(FileName));
}

void TPicture::SaveToFile(std::string_view FileName) {
  // An empty picture writes nothing and creates no file.
  if (FGraphic) FGraphic->SaveToFile(FileName);
}

void TPicture::ReadData(TStream& Stream) {
  // One length byte, that many name bytes, then the graphic's data; length 0 means no graphic.
  std::uint8_t length = 0;
  Stream.ReadBuffer(&length, 1);
  std::string name(length, '\0');
  if (length) Stream.ReadBuffer(name.data(), length);
  // An empty or unregistered name gives nullptr, so the picture is emptied and the graphic's bytes
  // stay unread in Stream.
  std::unique_ptr<TGraphic> graphic = CreateGraphic(name);
  if (graphic) graphic->ReadData(Stream);
  SetGraphic(std::move(graphic));
}

void TPicture::WriteData(TStream& Stream) {
  std::string name = FGraphic ? FGraphic->ClassName() : std::string();
  // Names are cut to 63 bytes before the length byte is written.
  if (name.size() > 63) name.resize(63);
  const std::uint8_t length = static_cast<std::uint8_t>(name.size());
  Stream.WriteBuffer(&length, 1);
  if (length) Stream.WriteBuffer(name.data(), length);
  if (FGraphic) FGraphic->WriteData(Stream);
}

void TPicture::LoadFromClipboardFormat(WORD AFormat, HGLOBAL AData, HPALETTE APalette) {
  // An unregistered format maps to "", so CreateGraphic gives nullptr and SUnknownClipboardFormat
  // is raised.
  std::unique_ptr<TGraphic> graphic = CreateGraphic(ClassForClipboardFormat(AFormat));
  if (!graphic) throw EInvalidGraphic(SUnknownClipboardFormat);
  graphic->LoadFromClipboardFormat(AFormat, AData, APalette);
  SetGraphic(std::move(graphic));
}

void TPicture::DefineProperties(TFiler* Filer) {
  if (!Filer) return;
  Filer->DefineBinaryProperty(
      "Data", [this](TStream& S) { ReadData(S); }, [this](TStream& S) { WriteData(S); }, FGraphic != nullptr);
}

void TPicture::RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                  const std::string& ClassName) {
  auto& formats = Registry().FileFormats;
  // Lowered so lookups ignore case; the newest registration for an extension wins and moves to the
  // end of FileFormats().
  const std::string ext = LowerCase(Extension);
  formats.erase(std::remove_if(formats.begin(), formats.end(), [&](const TFileFormat& f) { return f.Extension == ext; }),
                formats.end());
  formats.push_back(TFileFormat{ext, Description, ClassName});
}

void TPicture::RegisterClipboardFormat(WORD AFormat, const std::string& ClassName) {
  auto& formats = Registry().ClipboardFormats;
  // The same replace-then-append rule, keyed by format number.
  formats.erase(std::remove_if(formats.begin(), formats.end(), [&](const auto& f) { return f.first == AFormat; }),
                formats.end());
  formats.emplace_back(AFormat, ClassName);
}

void TPicture::RegisterGraphicSignature(const std::string& Signature, const std::string& ClassName) {
  auto& sigs = Registry().Signatures;
  // Keyed by the exact byte string; a longer signature sharing a prefix stays alongside and
  // ClassForContent prefers it.
  sigs.erase(std::remove_if(sigs.begin(), sigs.end(), [&](const auto& s) { return s.first == Signature; }), sigs.end());
  sigs.emplace_back(Signature, ClassName);
}

void TPicture::UnregisterGraphicClass(const std::string& ClassName) {
  auto& r = Registry();
  // Removes every entry naming the class, e.g. all its extensions at once.
  std::erase_if(r.FileFormats, [&](const TFileFormat& f) { return f.ClassName == ClassName; });
  std::erase_if(r.ClipboardFormats, [&](const auto& f) { return f.second == ClassName; });
  std::erase_if(r.Signatures, [&](const auto& s) { return s.second == ClassName; });
}

std::string TPicture::ClassForExtension(std::string_view Extension) {
  // One leading dot is dropped and the rest lowered, so ".JPG" and "jpg" both find "jpg".
  const std::string ext = LowerCase(Extension.starts_with('.') ? Extension.substr(1) : Extension);
  for (const auto& f : Registry().FileFormats)
    if (f.Extension == ext) return f.ClassName;
  return {};
}

std::string TPicture::ClassForContent(const std::uint8_t* Data, std::size_t Size) {
  // The longest matching signature wins, so a specific one beats a short prefix.
  std::string best;
  std::size_t bestLength = 0;
  for (const auto& [sig, cls] : Registry().Signatures) {
    // Empty signatures never match; ones longer than Data or no longer than the best match are
    // skipped. With "BM" for A and "BM6" for B, data "BM6..." picks B in either registration
    // order.
    if (sig.empty() || sig.size() > Size || sig.size() <= bestLength) continue;
    // Bytes compare as unsigned so signature chars above 0x7F match.
    if (std::equal(sig.begin(), sig.end(), Data, [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
      best = cls;
      bestLength = sig.size();
    }
  }
  return best;
}

std::string TPicture::ClassForClipboardFormat(WORD AFormat) {
  for (const auto& f : Registry().ClipboardFormats)
    if (f.first == AFormat) return f.second;
  return {};
}

std::vector<std::pair<std::string, std::string>> TPicture::FileFormats() {
  std::vector<std::pair<std::string, std::string>> out;
  // Pairs of lowered extension and description, in the order of their latest registration.
  for (const auto& f : Registry().FileFormats) out.emplace_back(f.Extension, f.Description);
  return out;
}

}  // namespace platform
