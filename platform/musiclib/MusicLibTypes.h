// What the music library's own parts share: its value types, error codes and the calling
// types of the procedures its callers hand to it. Internal to the library and its add-on.
#pragma once

#include <cmath>
#include <cstdint>

namespace musiclib {

using DWORD = std::uint32_t;
using QWORD = std::uint64_t;
using BOOL = int;
using SYNCPROC = void(DWORD Handle, DWORD Channel, DWORD Data, DWORD User);
using DSPPROC = void(DWORD Handle, DWORD Channel, void* Buffer, DWORD Length, DWORD User);
using STREAMPROC = DWORD(DWORD Handle, void* Buffer, DWORD Length, DWORD User);

enum : int {
  ERROR_OK = 0,
  ERROR_MEM = 1,
  ERROR_FILEOPEN = 2,
  ERROR_HANDLE = 5,
  ERROR_POSITION = 7,
  ERROR_INIT = 8,
  ERROR_ALREADY = 14,
  ERROR_NOPAUSE = 16,
  ERROR_ILLTYPE = 19,
  ERROR_ILLPARAM = 20,
  ERROR_NOTFILE = 27,
  ERROR_NOTAVAIL = 37,
  ERROR_FILEFORM = 41,
  ERROR_CODEC = 44,       // a format the add-on does not decode (WMA other than v1 and v2)
  ERROR_PROTECTED = 1000, // protected (encrypted) content
};

constexpr DWORD SYNC_END = 2;
constexpr DWORD DATA_FFT = 0x80000000u;
constexpr DWORD STREAM_8BITS = 1, STREAM_MONO = 2;
constexpr DWORD FX_ECHO = 3, FX_PARAMEQ = 7, FX_REVERB = 8;

// Signed 16-bit from a float sample value, saturating (NaN gives the lowest value).
inline std::int16_t Clip16(float V) {
  if (!(V > -32768.0f)) return -32768;
  if (V > 32767.0f) return 32767;
  return static_cast<std::int16_t>(std::lrintf(V));
}

}  // namespace musiclib
