// What every reader of a music file does the same way: opening the file for its stream
// reader, and reading a block at a position that may lie past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/toolkit/Classes.h"

namespace music {

// Reader.ResetData(), then Reader.ReadFromStream over the file, opened for reading while
// others may read it too. False (with the data reset) when the file does not open or
// reading it throws.
template <class TReader>
bool ReadFromFileWith(TReader& Reader, std::string_view FileName) {
  Reader.ResetData();
  try {
    platform::TFileStream f(FileName, platform::fmOpenRead | platform::fmShareDenyWrite);
    return Reader.ReadFromStream(f);
  } catch (...) {
    return false;
  }
}

// Reads up to Count bytes at Pos of Source (FileSize bytes long) into Buffer, which is
// zeroed first: bytes past the end stay 0. Returns how many bytes were read.
inline std::size_t ReadAtZeroed(platform::TStream& Source, std::int64_t FileSize, std::int64_t Pos, void* Buffer,
                                std::size_t Count) {
  std::memset(Buffer, 0, Count);
  if (Pos < 0 || Pos >= FileSize) return 0;
  Source.SetPosition(Pos);
  return static_cast<std::size_t>(Source.Read(Buffer, static_cast<std::int64_t>(Count)));
}

}  // namespace music
