/*
 * Wraps the backend's drawing contexts in a canvas that draws with a font, brush and pen, and
 * converts framework colours to COLORREF values. TFont, TBrush and TPen each create their backend
 * object only on first use through Handle(), delete it when a property that shapes it changes, and
 * then fire OnChange. TCanvas hooks those OnChange events to clear its csFontValid, csBrushValid
 * or csPenValid bits. RequiredState selects only the objects a drawing call needs and remembers
 * what the context held before, and DeselectHandles puts those objects back. Each drawing call
 * runs Changing, RequiredState, the backend call, then Changed.
 */
#include "platform/gdi/Canvas.h"

#include <algorithm>
#include <cstring>

#include "platform/toolkit/Graphics.h"

namespace platform {

// The table has 25 entries and Index selects one directly; there is no colour space or offset to
// remove first.
COLORREF GetSysColor(int Index) {
  static const COLORREF table[] = {
      RGB(192, 192, 192),  // scroll bar
      RGB(0, 128, 128),    // background
      RGB(0, 0, 128),      // active caption
      RGB(128, 128, 128),  // inactive caption
      RGB(192, 192, 192),  // menu
      RGB(255, 255, 255),  // window
      RGB(0, 0, 0),        // window frame
      RGB(0, 0, 0),        // menu text
      RGB(0, 0, 0),        // window text
      RGB(255, 255, 255),  // caption text
      RGB(192, 192, 192),  // active border
      RGB(192, 192, 192),  // inactive border
      RGB(128, 128, 128),  // application workspace
      RGB(0, 0, 128),      // highlight
      RGB(255, 255, 255),  // highlight text
      RGB(192, 192, 192),  // button face
      RGB(128, 128, 128),  // button shadow
      RGB(128, 128, 128),  // grey text
      RGB(0, 0, 0),        // button text
      RGB(192, 192, 192),  // inactive caption text
      RGB(255, 255, 255),  // button highlight
      RGB(0, 0, 0),        // 3-D dark shadow
      RGB(223, 223, 223),  // 3-D light
      RGB(0, 0, 0),        // info text
      RGB(255, 255, 225),  // info background
  };
  // An index outside the table gives black (0) rather than reading past the end.
  if (Index < 0 || Index >= static_cast<int>(std::size(table))) return 0;
  return table[Index];
}

// Special colours are tested before the sign test, because a negative TColor is read as a
// system-colour index in its low byte.
COLORREF ColorToRGB(TColor Color) {
  if (Color == clNone) return RGB(255, 255, 255);
  if (Color == clDefault) return 0;
  // Only the low byte selects the entry, so any higher bits of a negative colour are ignored; an
  // index past the table gives 0 through GetSysColor.
  if (Color < 0) return GetSysColor(Color & 0xFF);
  return static_cast<COLORREF>(Color) & 0xFFFFFF;
}

// TFont ---------------------------------------------------------------------------------

TFont::~TFont() {
  if (FHandle) DeleteObject(FHandle);
}

// Drops the cached font object so that the next Handle() builds one from the new settings, then
// notifies the owner, which is a canvas when it sits in one.
void TFont::Modify() {
  if (FHandle) {
    DeleteObject(FHandle);
    FHandle = nullptr;
  }
  Changed();
}

void TFont::Assign(const TFont& Source) {
  if (&Source == this) return;
  FName = Source.FName;
  FHeight = Source.FHeight;
  FColor = Source.FColor;
  FStyle = Source.FStyle;
  PixelsPerInch = Source.PixelsPerInch;
  Modify();
}

void TFont::SetName(const std::string& Value) {
  // An empty name is refused, so the old face name stays in place.
  if (Value.empty() || Value == FName) return;
  FName = Value;
  Modify();
}

// Example at 96 pixels per inch: Height -13 gives n = 936, and (936 + 48) / 96 = 10, the same as
// 9.75 rounded. A PixelsPerInch of zero or below counts as 96.
int TFont::Size() const {
  // -MulDiv(Height, 72, PixelsPerInch), rounded half away from zero as MulDiv does.
  const std::int64_t n = std::int64_t{-FHeight} * 72;
  const std::int64_t d = PixelsPerInch > 0 ? PixelsPerInch : 96;
  return static_cast<int>(n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d));
}

// The inverse of Size(). Example at 96 pixels per inch: Size 10 gives n = 960, and (960 + 36) / 72
// = 13, so the height is -13, which Size() turns back into 10.
void TFont::SetSize(int Value) {
  const std::int64_t n = std::int64_t{Value} * (PixelsPerInch > 0 ? PixelsPerInch : 96);
  const int h = static_cast<int>(-(n >= 0 ? (n + 36) / 72 : -((-n + 36) / 72)));
  SetHeight(h);
}

void TFont::SetHeight(int Value) {
  if (Value == FHeight) return;
  FHeight = Value;
  Modify();
}

// The colour is not part of the font object; the canvas applies it with SetTextColor, so the
// handle is kept and only Changed fires.
void TFont::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}

// Each style bit sets a field of the font object, so the handle must be rebuilt.
void TFont::SetStyle(TFontStyles Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Modify();
}

// The handle is cached until Modify frees it. Every style bit maps to its own LOGFONTA field, and
// the face name is cut to LF_FACESIZE - 1 characters.
HFONT TFont::Handle() {
  if (!FHandle) {
    LOGFONTA l;
    l.lfHeight = FHeight;
    l.lfWeight = (FStyle & fsBold) ? FW_BOLD : FW_NORMAL;
    l.lfItalic = (FStyle & fsItalic) ? 1 : 0;
    l.lfUnderline = (FStyle & fsUnderline) ? 1 : 0;
    l.lfStrikeOut = (FStyle & fsStrikeOut) ? 1 : 0;
    l.lfCharSet = 1;
    std::strncpy(l.lfFaceName, FName.c_str(), LF_FACESIZE - 1);
    FHandle = CreateFontIndirectA(&l);
  }
  return FHandle;
}

// TBrush --------------------------------------------------------------------------------

TBrush::~TBrush() {
  if (FHandle) DeleteObject(FHandle);
}

void TBrush::Modify() {
  if (FHandle) {
    DeleteObject(FHandle);
    FHandle = nullptr;
  }
  Changed();
}

void TBrush::Assign(const TBrush& Source) {
  if (&Source == this) return;
  FColor = Source.FColor;
  FStyle = Source.FStyle;
  Modify();
}

// Setting a colour on a clear brush makes it solid, even when the colour is unchanged, so the
// colour becomes visible.
void TBrush::SetColor(TColor Value) {
  if (Value == FColor && FStyle != TBrushStyle::bsClear) return;
  FColor = Value;
  if (FStyle == TBrushStyle::bsClear) FStyle = TBrushStyle::bsSolid;
  Modify();
}

void TBrush::SetStyle(TBrushStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Modify();
}

HBRUSH TBrush::Handle() {
  if (!FHandle) {
    // Hatched styles are drawn solid.
    FHandle = FStyle == TBrushStyle::bsClear ? nullptr : CreateSolidBrush(ColorToRGB(FColor));
    // A clear brush, or a failed create, returns the stock null brush without caching it. FHandle
    // stays null, so Modify and the destructor never delete a stock object.
    if (!FHandle) return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  }
  return FHandle;
}

// TPen ----------------------------------------------------------------------------------

TPen::~TPen() {
  if (FHandle) DeleteObject(FHandle);
}

void TPen::Modify() {
  if (FHandle) {
    DeleteObject(FHandle);
    FHandle = nullptr;
  }
  Changed();
}

void TPen::Assign(const TPen& Source) {
  if (&Source == this) return;
  FColor = Source.FColor;
  FWidth = Source.FWidth;
  FStyle = Source.FStyle;
  FMode = Source.FMode;
  Modify();
}

void TPen::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Modify();
}

void TPen::SetWidth(int Value) {
  if (Value < 0 || Value == FWidth) return;
  FWidth = Value;
  Modify();
}

void TPen::SetStyle(TPenStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Modify();
}

// The mix mode is applied to the context by SetROP2 in RequiredState, not stored in the pen
// object, so the handle survives the change.
void TPen::SetMode(TPenMode Value) {
  if (Value == FMode) return;
  FMode = Value;
  Changed();
}

// The styles table is indexed by the TPenStyle value, so it must keep the enum's order and length.
HPEN TPen::Handle() {
  if (!FHandle) {
    static const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
    FHandle = CreatePen(styles[static_cast<int>(FStyle)], FWidth, ColorToRGB(FColor));
  }
  return FHandle;
}

// TCanvas -------------------------------------------------------------------------------

TCanvas::TCanvas() {
  // Any change to the font, brush or pen only clears the canvas's valid bit; the object is
  // reselected on the next drawing call that needs it.
  FFont.OnChange = [this] { FState &= ~csFontValid; };
  FBrush.OnChange = [this] { FState &= ~csBrushValid; };
  FPen.OnChange = [this] { FState &= ~csPenValid; };
}

TCanvas::~TCanvas() { SetHandle(nullptr); }

HDC TCanvas::Handle() {
  RequiredState(csHandleValid);
  return FHandle;
}

// The canvas's objects are taken out of the old context before the handle is switched, so they are
// never left selected there.
void TCanvas::SetHandle(HDC Value) {
  if (Value == FHandle) return;
  if (FHandle) {
    DeselectHandles();
    FState &= ~csHandleValid;
  }
  FHandle = Value;
  if (FHandle) FState |= csHandleValid;
}

void TCanvas::DeselectHandles() {
  // Give the context back its previous objects, so ours can be freed freely.
  if (FHandle && (FState & (csFontValid | csPenValid | csBrushValid))) {
    if (FOldFont) SelectObject(FHandle, FOldFont);
    if (FOldBrush) SelectObject(FHandle, FOldBrush);
    if (FOldPen) SelectObject(FHandle, FOldPen);
  }
  // The saved objects are forgotten even without a context, so the next RequiredState records
  // fresh originals from the new context.
  FOldFont = FOldBrush = FOldPen = nullptr;
  FState &= ~(csFontValid | csPenValid | csBrushValid);
}

void TCanvas::Refresh() { DeselectHandles(); }

// needed is the set of requested bits that are not yet valid. Example: State = csHandleValid |
// csPenValid with only csHandleValid set leaves just the pen step to run.
void TCanvas::RequiredState(unsigned State) {
  const unsigned needed = State & ~FState;
  if (!needed) return;
  if (needed & csHandleValid) {
    CreateHandle();
    // CreateHandle may leave the handle null; drawing on such a canvas throws rather than passing
    // a null context to the backend.
    if (!FHandle) throw EInvalidCanvasOperation("Canvas does not allow drawing");
    FState |= csHandleValid;
  }
  if (needed & csFontValid) {
    HGDIOBJ old = SelectObject(FHandle, FFont.Handle());
    // Only the first SelectObject's result is kept; later ones return our own earlier object,
    // which must not be restored by DeselectHandles.
    if (!FOldFont) FOldFont = old;
    SetTextColor(FHandle, ColorToRGB(FFont.Color()));
    FState |= csFontValid;
  }
  if (needed & csPenValid) {
    HGDIOBJ old = SelectObject(FHandle, FPen.Handle());
    if (!FOldPen) FOldPen = old;
    // Indexed by the TPenMode value: seven entries, two of which give R2_COPYPEN.
    static const int modes[] = {R2_BLACK, R2_WHITE, R2_NOP, R2_NOT, R2_COPYPEN, R2_COPYPEN, R2_XORPEN};
    SetROP2(FHandle, modes[static_cast<int>(FPen.Mode())]);
    FState |= csPenValid;
  }
  if (needed & csBrushValid) {
    HGDIOBJ old = SelectObject(FHandle, FBrush.Handle());
    if (!FOldBrush) FOldBrush = old;
    // Text is drawn on the brush colour, or over what is there under a clear brush.
    if (FBrush.Style() == TBrushStyle::bsSolid) {
      SetBkColor(FHandle, ColorToRGB(FBrush.Color()));
      SetBkMode(FHandle, OPAQUE);
    } else {
      // Under a non-solid brush the background is transparent, and the background colour is set to
      // the complement of the brush colour.
      SetBkColor(FHandle, ~ColorToRGB(FBrush.Color()) & 0xFFFFFF);
      SetBkMode(FHandle, TRANSPARENT);
    }
    FState |= csBrushValid;
  }
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

TRect TCanvas::ClipRect() {
  RequiredState(csHandleValid);
  RECT r;
  GetClipBox(FHandle, &r);
  return r;
}

TColor TCanvas::Pixels(int X, int Y) {
  RequiredState(csHandleValid);
  const COLORREF c = GetPixel(FHandle, X, Y);
  // A failed read gives -1 instead of CLR_INVALID.
  return c == CLR_INVALID ? -1 : static_cast<TColor>(c);
}

void TCanvas::SetPixels(int X, int Y, TColor Value) {
  Changing();
  RequiredState(csHandleValid | csPenValid);
  SetPixel(FHandle, X, Y, ColorToRGB(Value));
  Changed();
}

void TCanvas::MoveTo(int X, int Y) {
  RequiredState(csHandleValid);
  MoveToEx(FHandle, X, Y, nullptr);
  FPenPos = TPoint{X, Y};
}

void TCanvas::LineTo(int X, int Y) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  platform::LineTo(FHandle, X, Y);
  FPenPos = TPoint{X, Y};
  Changed();
}

void TCanvas::Polyline(const TPoint* Points, int Count) {
  Changing();
  RequiredState(csHandleValid | csPenValid | csBrushValid);
  platform::Polyline(FHandle, Points, Count);
  Changed();
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  Changing();
  RequiredState(csHandleValid | csBrushValid | csPenValid);
  platform::Rectangle(FHandle, X1, Y1, X2, Y2);
  Changed();
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  Changing();
  RequiredState(csHandleValid | csBrushValid | csPenValid);
  platform::Ellipse(FHandle, X1, Y1, X2, Y2);
  Changed();
}

void TCanvas::FillRect(const TRect& Rect) {
  Changing();
  RequiredState(csHandleValid | csBrushValid);
  platform::FillRect(FHandle, &Rect, FBrush.Handle());
  Changed();
}

void TCanvas::FrameRect(const TRect& Rect) {
  Changing();
  RequiredState(csHandleValid | csBrushValid);
  platform::FrameRect(FHandle, &Rect, FBrush.Handle());
  Changed();
}

void TCanvas::DrawFocusRect(const TRect& Rect) {
  Changing();
  RequiredState(csHandleValid | csBrushValid);
  platform::DrawFocusRect(FHandle, &Rect);
  Changed();
}

void TCanvas::TextOut(int X, int Y, std::string_view Text) {
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  TextOutA(FHandle, X, Y, Text);
  // Moves the pen position to the end of the drawn text, so the next text can follow on the same
  // line.
  MoveTo(X + TextWidth(Text), Y);
  Changed();
}

void TCanvas::TextRect(const TRect& Rect, int X, int Y, std::string_view Text) {
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  // The saved state is restored below, which removes the clip set by IntersectClipRect, so later
  // drawing is not confined to Rect.
  const int saved = SaveDC(FHandle);
  if (FBrush.Style() != TBrushStyle::bsClear) platform::FillRect(FHandle, &Rect, FBrush.Handle());
  IntersectClipRect(FHandle, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
  TextOutA(FHandle, X, Y, Text);
  RestoreDC(FHandle, saved);
  Changed();
}

SIZE TCanvas::TextExtent(std::string_view Text) {
  RequiredState(csHandleValid | csFontValid);
  SIZE s;
  GetTextExtentPoint32A(FHandle, Text, &s);
  return s;
}

void TCanvas::Draw(int X, int Y, TGraphic* Graphic) {
  if (!Graphic || Graphic->Empty()) return;
  Changing();
  RequiredState(csHandleValid);
  // Sets the background and text colours directly from the brush and font, without selecting those
  // objects, before the graphic draws itself.
  SetBkColor(FHandle, ColorToRGB(FBrush.Color()));
  SetTextColor(FHandle, ColorToRGB(FFont.Color()));
  Graphic->Draw(this, TRect{X, Y, X + Graphic->Width(), Y + Graphic->Height()});
  Changed();
}

void TCanvas::StretchDraw(const TRect& Rect, TGraphic* Graphic) {
  // Unlike Draw, an empty graphic is not skipped here.
  if (!Graphic) return;
  Changing();
  RequiredState(csHandleValid);
  Graphic->Draw(this, Rect);
  Changed();
}

void TCanvas::CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source) {
  if (!Canvas) return;
  Changing();
  RequiredState(csHandleValid | csFontValid | csBrushValid);
  // The source canvas must have its own context and brush ready, because StretchBlt reads from
  // Canvas->FHandle directly; CopyMode chooses the raster operation.
  Canvas->RequiredState(csHandleValid | csBrushValid);
  StretchBlt(FHandle, Dest.Left, Dest.Top, Dest.Width(), Dest.Height(), Canvas->FHandle, Source.Left, Source.Top,
             Source.Width(), Source.Height(), CopyMode);
  Changed();
}

}  // namespace platform
