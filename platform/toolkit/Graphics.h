// Pictures of the class library: the abstract graphic, the picture that holds one, the
// registry of picture classes (by class name, file extension, clipboard format and file
// content), and the graphic exceptions. Concrete classes register themselves from the
// units that define them (the device-independent bitmap, the JPEG picture).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Colors.h"
#include "platform/core/SysUtils.h"
#include "platform/core/WinTypes.h"
#include "platform/gdi/Gdi.h"
#include "platform/toolkit/Classes.h"

namespace platform {

class TCanvas;  // platform/gdi/Canvas.h

ORB_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
ORB_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception);

// The class library's messages for pictures.
inline constexpr const char* SUnknownExtension = "Unknown picture file extension (.%s)";
inline constexpr const char* SUnknownClipboardFormat = "Unsupported clipboard format";
inline constexpr const char* SInvalidImage = "Invalid image";

class TGraphic : public TPersistent {
 public:
  TGraphic() = default;
  std::string ClassName() const override { return "TGraphic"; }

  virtual bool Empty() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int Value) = 0;
  virtual void SetHeight(int Value) = 0;
  // Draws the whole picture stretched into Rect of the canvas.
  virtual void Draw(TCanvas* ACanvas, const TRect& Rect) = 0;

  virtual void LoadFromStream(TStream& Stream) = 0;
  virtual void SaveToStream(TStream& Stream) = 0;
  // The picture's data inside a picture's stored "Data" (by default its stream form).
  virtual void ReadData(TStream& Stream) { LoadFromStream(Stream); }
  virtual void WriteData(TStream& Stream) { SaveToStream(Stream); }
  void LoadFromFile(std::string_view FileName);
  void SaveToFile(std::string_view FileName);

  virtual void LoadFromClipboardFormat(WORD AFormat, HGLOBAL AData, HPALETTE APalette);
  virtual void SaveToClipboardFormat(WORD& AFormat, HGLOBAL& AData, HPALETTE& APalette);
  virtual HPALETTE Palette() { return nullptr; }
  virtual void SetPalette(HPALETTE Value) { (void)Value; }

  // Offers "Data" (ReadData / WriteData), stored when the picture is not empty.
  void DefineProperties(TFiler* Filer) override;

  bool Modified() const { return FModified; }
  void SetModified(bool Value);
  bool PaletteModified = false;
  bool Transparent = false;
  std::function<void(TGraphic* Sender)> OnChange;

 protected:
  // Marks the picture modified and tells OnChange.
  virtual void Changed();

 private:
  bool FModified = false;
};

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

// Picture classes by exact class name. Registering a name again replaces its factory.
void RegisterGraphicClass(const std::string& ClassName, TGraphicFactory Factory);
void UnregisterGraphicClass(const std::string& ClassName);
bool GraphicClassRegistered(std::string_view ClassName);
// nullptr for a name that is not registered.
std::unique_ptr<TGraphic> CreateGraphic(std::string_view ClassName);

class TPicture : public TPersistent {
 public:
  TPicture() = default;
  ~TPicture() override;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;
  std::string ClassName() const override { return "TPicture"; }

  TGraphic* Graphic() const { return FGraphic.get(); }
  // Takes a copy of Value (a new graphic of its class, assigned from it); nullptr empties.
  void SetGraphic(TGraphic* Value);
  // Takes ownership of Value.
  void SetGraphic(std::unique_ptr<TGraphic> Value);
  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }

  void Assign(TPersistent* Source) override;

  // Loads a file by the class its content names (see RegisterGraphicSignature); the
  // extension decides only for content nobody claims. Raises EInvalidGraphic with
  // SUnknownExtension when neither finds a class.
  void LoadFromFile(std::string_view FileName);
  void SaveToFile(std::string_view FileName);
  // The same choice for a stream, which holds the whole file from its position.
  void LoadFromStream(TStream& Stream, std::string_view ExtensionHint = {});

  // The stored "Data" property: the class name as a short string (0: no graphic), then
  // the graphic's own data. An unregistered class leaves the picture empty, the rest of
  // the data unread.
  void ReadData(TStream& Stream);
  void WriteData(TStream& Stream);

  void LoadFromClipboardFormat(WORD AFormat, HGLOBAL AData, HPALETTE APalette);
  // Offers "Data" (ReadData / WriteData), stored when a graphic is held.
  void DefineProperties(TFiler* Filer) override;

  static void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                 const std::string& ClassName);
  static void RegisterClipboardFormat(WORD AFormat, const std::string& ClassName);
  // A file whose first bytes equal Signature belongs to ClassName.
  static void RegisterGraphicSignature(const std::string& Signature, const std::string& ClassName);
  // Removes a class from the extension, clipboard and signature tables.
  static void UnregisterGraphicClass(const std::string& ClassName);
  // The class for a file extension (without the dot, any case), or "".
  static std::string ClassForExtension(std::string_view Extension);
  // The class whose signature starts Data, or "".
  static std::string ClassForContent(const std::uint8_t* Data, std::size_t Size);
  static std::string ClassForClipboardFormat(WORD AFormat);
  // "Description (*.ext)" entries, for file dialogs and listings.
  static std::vector<std::pair<std::string, std::string>> FileFormats();

  std::function<void(TPicture* Sender)> OnChange;

 private:
  void Changed();
  std::unique_ptr<TGraphic> FGraphic;
};

// The class library's bitmap: 32-bit pixels in memory with a canvas to draw on. Files are
// BMP data of any depth the drawing layer reads; saving writes 24 bits. Drawn with
// Transparent set, pixels of TransparentColor are left out.
enum class TTransparentMode { tmAuto, tmFixed };

class TBitmap : public TGraphic {
 public:
  TBitmap();
  ~TBitmap() override;
  std::string ClassName() const override { return "TBitmap"; }

  bool Empty() const override { return FWidth <= 0 || FHeight <= 0; }
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetWidth(int Value) override { SetSize(Value, FHeight); }
  void SetHeight(int Value) override { SetSize(FWidth, Value); }
  // Keeps the pixels that still fit; new ones are black.
  void SetSize(int AWidth, int AHeight);
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  // From another bitmap (a copy) or any picture (drawn at its size); nullptr empties.
  void Assign(TPersistent* Source) override;

  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;

  TCanvas* Canvas();
  // The device context with the pixels selected (made with the canvas).
  HDC DC() { return Canvas() ? DCHandle() : nullptr; }
  // A pixel as 0x00RRGGBB (0 outside).
  std::uint32_t PixelRGB(int X, int Y) const;
  void SetPixelRGB(int X, int Y, std::uint32_t Rgb);

  TTransparentMode TransparentMode = TTransparentMode::tmAuto;
  // tmAuto: the bottom-left pixel's colour; tmFixed: the colour set.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor Value);

 private:
  HDC DCHandle();
  void FreeImage();
  int FWidth = 0, FHeight = 0;
  HBITMAP FBitmap = nullptr;
  std::uint32_t* FBits = nullptr;  // top-down rows of FWidth pixels
  HDC FDC = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
  std::unique_ptr<TCanvas> FCanvas;
  TColor FTransparentColor = clNone;
};

// The class library's shared image base: a reference-counted block of picture data.
class TSharedImage {
 public:
  virtual ~TSharedImage() = default;
  void Reference() { ++FRefCount; }
  // Drops one reference; the image frees itself at 0.
  void Release() {
    if (--FRefCount <= 0) {
      FreeHandle();
      delete this;
    }
  }
  int RefCount() const { return FRefCount; }

 protected:
  virtual void FreeHandle() = 0;

 private:
  int FRefCount = 0;
};

}  // namespace platform
