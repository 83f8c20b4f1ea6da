// PNG files for the tests' reference pictures: 8-bit RGB, pixels as 0x00RRGGBB in rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct TPngImage {
  int Width = 0, Height = 0;
  std::vector<std::uint32_t> Pixels;
};

// False when the file cannot be written.
bool WritePng(const std::string& Path, const TPngImage& Image);
// False when the file is missing or not a PNG.
bool ReadPng(const std::string& Path, TPngImage& Image);

// Compares two pictures; on a difference says where (first differing pixel, how many),
// and writes Actual beside Reference as "<reference>.actual.png" for a look.
std::string ComparePictures(const std::string& ReferencePath, const TPngImage& Actual);

}  // namespace testing_support
