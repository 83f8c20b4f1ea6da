// Checks shared by the music readers' fuzz targets: texts handed on are well-formed UTF-8,
// and numbers derived from a file are finite.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>

namespace musicfuzz {

inline void CheckUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) std::abort();
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) std::abort();
    i += n;
  }
}

inline void CheckFinite(double v) {
  if (!std::isfinite(v)) std::abort();
}

}  // namespace musicfuzz
