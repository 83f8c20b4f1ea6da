// The drawing calls of the system interface over plain pixel memory: device contexts,
// DIB sections, palettes, brushes, pens, fonts, fills, lines, blits and text. Bitmaps
// are always software pixels; a device context draws into the bitmap selected into it.
// Text is UTF-8. One thread uses all of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/WinTypes.h"
#include "platform/gdi/ColorConverter.h"

namespace platform {

struct HDC__;
using HDC = HDC__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HPALETTE__;
using HPALETTE = HPALETTE__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HPEN__;
using HPEN = HPEN__*;
struct HFONT__;
using HFONT = HFONT__*;
using HGDIOBJ = void*;
struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;

using RECT = TRect;
using POINT = TPoint;
struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};

// Bitmap headers, byte for byte as in BMP data.
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
  WORD bfType = 0;
  DWORD bfSize = 0;
  WORD bfReserved1 = 0;
  WORD bfReserved2 = 0;
  DWORD bfOffBits = 0;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPINFOHEADER {
  DWORD biSize = 0;
  LONG biWidth = 0;
  LONG biHeight = 0;
  WORD biPlanes = 0;
  WORD biBitCount = 0;
  DWORD biCompression = 0;
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct BITMAPCOREHEADER {
  DWORD bcSize = 0;
  WORD bcWidth = 0;
  WORD bcHeight = 0;
  WORD bcPlanes = 0;
  WORD bcBitCount = 0;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12);

struct RGBTRIPLE {
  BYTE rgbtBlue = 0;
  BYTE rgbtGreen = 0;
  BYTE rgbtRed = 0;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct PALETTEENTRY {
  BYTE peRed = 0;
  BYTE peGreen = 0;
  BYTE peBlue = 0;
  BYTE peFlags = 0;
};

struct LOGPALETTE {
  WORD palVersion = 0;
  WORD palNumEntries = 0;
  PALETTEENTRY palPalEntry[1];
};

constexpr int LF_FACESIZE = 32;
struct LOGFONTA {
  LONG lfHeight = 0;  // < 0: character (em) height in pixels; > 0: cell height
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;  // 700 and above is bold
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  char lfFaceName[LF_FACESIZE] = {};
};

struct TEXTMETRICA {
  LONG tmHeight = 0;
  LONG tmAscent = 0;
  LONG tmDescent = 0;
  LONG tmInternalLeading = 0;
  LONG tmExternalLeading = 0;
  LONG tmAveCharWidth = 0;
  LONG tmMaxCharWidth = 0;
};

// An outside pixel block (a DirectDraw surface) described for CreateBitmapOverMemory.
struct TPixelMemory {
  std::uint8_t* TopRow = nullptr;  // the first (top) row
  std::ptrdiff_t Pitch = 0;        // bytes from a row to the one below it
  int Width = 0;
  int Height = 0;
  int BitCount = 32;
  DWORD RedMask = 0xFF0000, GreenMask = 0xFF00, BlueMask = 0xFF;
  const RGBQUAD* Colors = nullptr;  // 1, 4, 8 bits
  int ColorCount = 0;
};

// Constants -------------------------------------------------------------------------------
constexpr DWORD BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1;
constexpr WORD BMP_SIGNATURE = 0x4D42;  // "BM"

constexpr DWORD SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
                SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008, NOTSRCERASE = 0x001100A6,
                MERGECOPY = 0x00C000CA, MERGEPAINT = 0x00BB0226, PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09,
                PATINVERT = 0x005A0049, DSTINVERT = 0x00550009, BLACKNESS = 0x00000042,
                WHITENESS = 0x00FF0062;

constexpr int BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4;
constexpr int TRANSPARENT = 1, OPAQUE = 2;

constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5,
              PS_INSIDEFRAME = 6;
constexpr int R2_BLACK = 1, R2_NOT = 6, R2_XORPEN = 7, R2_NOP = 11, R2_COPYPEN = 13, R2_WHITE = 16;

constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4,
              NULL_BRUSH = 5, HOLLOW_BRUSH = NULL_BRUSH, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8,
              SYSTEM_FONT = 13, DEFAULT_GUI_FONT = 17;

constexpr LONG FW_NORMAL = 400, FW_BOLD = 700;

constexpr UINT DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4,
               DT_BOTTOM = 0x8, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40,
               DT_NOCLIP = 0x100, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800;

constexpr UINT BDR_RAISEDOUTER = 0x1, BDR_SUNKENOUTER = 0x2, BDR_RAISEDINNER = 0x4, BDR_SUNKENINNER = 0x8;
constexpr UINT EDGE_RAISED = 0x5, EDGE_SUNKEN = 0xA, EDGE_ETCHED = 0x6, EDGE_BUMP = 0x9;
constexpr UINT BF_LEFT = 0x1, BF_TOP = 0x2, BF_RIGHT = 0x4, BF_BOTTOM = 0x8, BF_RECT = 0xF,
               BF_ADJUST = 0x2000;

constexpr UINT GMEM_FIXED = 0x0, GMEM_MOVEABLE = 0x2, GMEM_ZEROINIT = 0x40, GHND = 0x42;

// The three-dimensional element colours of DrawEdge (button face family, classic scheme).
constexpr COLORREF EdgeHighlight = RGB(255, 255, 255), EdgeLight = RGB(223, 223, 223),
                   EdgeShadow = RGB(128, 128, 128), EdgeDarkShadow = RGB(0, 0, 0);

// Device contexts and objects ---------------------------------------------------------------
// A memory device context with a 1 x 1 monochrome bitmap selected, as a fresh one has.
HDC CreateCompatibleDC(HDC Dc);
BOOL DeleteDC(HDC Dc);
// Selects a bitmap, brush, pen or font; returns the one it replaced (nullptr on failure).
HGDIOBJ SelectObject(HDC Dc, HGDIOBJ Object);
// Fails (FALSE) for an unknown handle, a stock object or an object selected into a context.
BOOL DeleteObject(HGDIOBJ Object);
HGDIOBJ GetStockObject(int Index);
// Whether Object is a live handle of this layer.
bool IsGdiObject(HGDIOBJ Object);
// How many objects and contexts are alive (for leak checks in tests).
int GdiObjectCount();

// A DIB section: pixel memory laid out as the header says (bottom-up for a positive
// height), zero-filled. BI_RGB or BI_BITFIELDS only; nullptr when the header is invalid or
// the pixels exceed 16384 x 16384.
HBITMAP CreateDIBSection(HDC Dc, const BITMAPINFO* Info, UINT Usage, void** Bits, void* Section, DWORD Offset);
// A 32-bit top-down DIB section (0x00RRGGBB pixels in rows, the first on top), zeroed;
// Bits gets the pixels. nullptr for a size of 0 or beyond the limit.
HBITMAP CreateBitmap32(int Width, int Height, std::uint32_t** Bits);
// A 32-bit DIB of the given size (what a screen-compatible bitmap is here).
HBITMAP CreateCompatibleBitmap(HDC Dc, int Width, int Height);
// A bitmap over memory that the caller owns and keeps alive until the bitmap is deleted.
HBITMAP CreateBitmapOverMemory(const TPixelMemory& Memory);
// The bitmap currently selected into the context, its size and its pixel layout.
HBITMAP GetCurrentBitmap(HDC Dc);
bool GetBitmapSize(HBITMAP Bitmap, int& Width, int& Height, int& BitCount);
UINT SetDIBColorTable(HDC Dc, UINT Start, UINT Count, const RGBQUAD* Colors);
UINT GetDIBColorTable(HDC Dc, UINT Start, UINT Count, RGBQUAD* Colors);
// Pending drawing is always done at once here.
BOOL GdiFlush();

// Palettes: kept as tables; selecting one into a context changes no pixels.
HPALETTE CreatePalette(const LOGPALETTE* Palette);
UINT GetPaletteEntries(HPALETTE Palette, UINT Start, UINT Count, PALETTEENTRY* Entries);
HPALETTE SelectPalette(HDC Dc, HPALETTE Palette, BOOL ForceBackground);
UINT RealizePalette(HDC Dc);

HBRUSH CreateSolidBrush(COLORREF Color);
HPEN CreatePen(int Style, int Width, COLORREF Color);
HFONT CreateFontIndirectA(const LOGFONTA* Font);

// Context state ----------------------------------------------------------------------------
COLORREF SetTextColor(HDC Dc, COLORREF Color);
COLORREF GetTextColor(HDC Dc);
COLORREF SetBkColor(HDC Dc, COLORREF Color);
COLORREF GetBkColor(HDC Dc);
int SetBkMode(HDC Dc, int Mode);
int GetBkMode(HDC Dc);
int SetStretchBltMode(HDC Dc, int Mode);
int GetStretchBltMode(HDC Dc);
int SetROP2(HDC Dc, int Mode);
int SaveDC(HDC Dc);
// Level > 0: that saved state; < 0: relative to the newest.
BOOL RestoreDC(HDC Dc, int Level);
BOOL SetWindowOrgEx(HDC Dc, int X, int Y, POINT* Old);
BOOL GetWindowOrgEx(HDC Dc, POINT* Origin);
BOOL SetViewportOrgEx(HDC Dc, int X, int Y, POINT* Old);
// Narrows the clip rectangle (logical coordinates); returns 0 when the context is invalid.
int IntersectClipRect(HDC Dc, int Left, int Top, int Right, int Bottom);
// Clears the clip rectangle set with IntersectClipRect.
int SelectClipRgn(HDC Dc, void* Region);
int GetClipBox(HDC Dc, RECT* Rect);

// Drawing ----------------------------------------------------------------------------------
COLORREF SetPixel(HDC Dc, int X, int Y, COLORREF Color);
// CLR_INVALID outside the bitmap.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
COLORREF GetPixel(HDC Dc, int X, int Y);
int FillRect(HDC Dc, const RECT* Rect, HBRUSH Brush);
int FrameRect(HDC Dc, const RECT* Rect, HBRUSH Brush);
BOOL PatBlt(HDC Dc, int X, int Y, int Width, int Height, DWORD Rop);
// Outline in the pen, inside in the brush; Right and Bottom are excluded.
BOOL Rectangle(HDC Dc, int Left, int Top, int Right, int Bottom);
BOOL Ellipse(HDC Dc, int Left, int Top, int Right, int Bottom);
BOOL MoveToEx(HDC Dc, int X, int Y, POINT* Old);
// A line in the pen from the current position up to (not including) (X, Y).
BOOL LineTo(HDC Dc, int X, int Y);
BOOL Polyline(HDC Dc, const POINT* Points, int Count);
BOOL DrawFocusRect(HDC Dc, const RECT* Rect);
BOOL DrawEdge(HDC Dc, RECT* Rect, UINT Edge, UINT Flags);

// Copies with a raster operation; the source is converted to the destination's layout
// through the shared converter. Negative widths or heights mirror.
BOOL BitBlt(HDC Dest, int X, int Y, int Width, int Height, HDC Src, int XSrc, int YSrc, DWORD Rop);
// Nearest neighbour stretching (every mode behaves as COLORONCOLOR).
BOOL StretchBlt(HDC Dest, int X, int Y, int Width, int Height, HDC Src, int XSrc, int YSrc, int WidthSrc,
                int HeightSrc, DWORD Rop);
// From packed DIB data (BI_RGB, BI_BITFIELDS, BI_RLE8, BI_RLE4). Returns the number of
// scan lines drawn, 0 on failure. Source coordinates count from the bottom row of a
// bottom-up DIB, as the system's call does.
int StretchDIBits(HDC Dest, int X, int Y, int Width, int Height, int XSrc, int YSrc, int WidthSrc, int HeightSrc,
                  const void* Bits, const BITMAPINFO* Info, UINT Usage, DWORD Rop);

// Text -------------------------------------------------------------------------------------
// Text at (X, Y) as the cell's top-left; with OPAQUE the cell is filled in the background colour.
BOOL TextOutA(HDC Dc, int X, int Y, std::string_view Text);
// Formats and draws Text in Rect by the DT_ flags; returns the height of the text drawn.
// DT_CALCRECT only measures and widens/narrows Rect to the text.
int DrawTextA(HDC Dc, std::string_view Text, RECT* Rect, UINT Format);
BOOL GetTextExtentPoint32A(HDC Dc, std::string_view Text, SIZE* Size);
BOOL GetTextMetricsA(HDC Dc, TEXTMETRICA* Metrics);

// Fonts of the process: a font file registered here is found by its family name.
// Returns the number of faces added (0: not a font, or no such file).
int AddFontResourceA(std::string_view FileName);
BOOL RemoveFontResourceA(std::string_view FileName);

// Global memory blocks (the data of clipboard formats).
HGLOBAL GlobalAlloc(UINT Flags, std::size_t Bytes);
void* GlobalLock(HGLOBAL Mem);
BOOL GlobalUnlock(HGLOBAL Mem);
std::size_t GlobalSize(HGLOBAL Mem);
HGLOBAL GlobalFree(HGLOBAL Mem);

// RLE8 (BitCount 8) or RLE4 (BitCount 4) data expanded into bottom-up rows of RowBytes
// (first row in memory = bottom row). Reads never leave Data and writes never leave the
// Height rows; runs past the row end are cut off, data past the last row is ignored.
// Pixels the data does not reach keep their values. Returns false when the data ended
// without an end-of-picture mark.
bool ExpandRLE(const std::uint8_t* Data, std::size_t Size, int BitCount, std::uint8_t* Pixels, int Width, int Height,
               std::size_t RowBytes);

}  // namespace platform
