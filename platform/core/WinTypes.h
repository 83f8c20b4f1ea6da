// Basic Windows-style types and result codes that the ported code is written against.
#pragma once

#include <cstdint>

namespace platform {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using BOOL = int;
using HRESULT = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using COLORREF = std::uint32_t;  // $00BBGGRR

// Handles are opaque: compared and passed on, never dereferenced.
struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HMODULE = HINSTANCE__*;
using HINSTANCE = HMODULE;
using FARPROC = void*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

constexpr HRESULT S_OK = 0;
// Each failure code has its top bit set, so the cast makes it a negative HRESULT, which is what
// FAILED tests for.
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);

// Any non-negative result counts as success, so S_OK and any positive code both pass, while every
// E_ code above fails.
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

struct TPoint {
  LONG X = 0;
  LONG Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Left/Top inclusive, Right/Bottom exclusive, as everywhere in the system.
struct TRect {
  LONG Left = 0;
  LONG Top = 0;
  LONG Right = 0;
  LONG Bottom = 0;
  // Right is exclusive, so the width is a plain difference: Left 10 and Right 30 give 20. A value
  // of 0 or less is read elsewhere as an empty rectangle.
  LONG Width() const { return Right - Left; }
  LONG Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Rect(LONG Left, LONG Top, LONG Right, LONG Bottom) { return TRect{Left, Top, Right, Bottom}; }
// Turns an origin and a size into exclusive edges: Bounds(10, 20, 100, 50) gives Right 110 and
// Bottom 70.
inline TRect Bounds(LONG Left, LONG Top, LONG Width, LONG Height) {
  return TRect{Left, Top, Left + Width, Top + Height};
}
inline TPoint Point(LONG X, LONG Y) { return TPoint{X, Y}; }

struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};
  // The defaulted comparison checks every field, including all eight bytes of Data4.
  friend bool operator==(const GUID&, const GUID&) = default;
};

}  // namespace platform
