// PNG reading and writing through libpng for the tests' reference pictures.
#include "PngFile.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace testing_support {

bool WritePng(const std::string& Path, const TPngImage& Image) {
  // The deleter closes the file on every return, including after the libpng error jump.
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(Path.c_str(), "wb"), std::fclose);
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // The info struct is made only when the write struct was, so a null info covers both failures.
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Made before setjmp so it exists when libpng jumps back; 3 bytes per pixel, so 10 pixels take
  // 30 bytes.
  std::vector<png_byte> row(static_cast<std::size_t>(Image.Width) * 3);
  // libpng reports write errors by jumping back here, and the write then counts as failed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(Image.Width), static_cast<png_uint_32>(Image.Height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < Image.Height; ++y) {
    for (int x = 0; x < Image.Width; ++x) {
      const std::uint32_t p = Image.Pixels[static_cast<std::size_t>(y) * Image.Width + x];
      // Pixels are 0x00RRGGBB: 0x00112233 gives the bytes 11, 22, 33, and the top byte is dropped.
      row[static_cast<std::size_t>(x) * 3] = static_cast<png_byte>(p >> 16);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(p >> 8);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool ReadPng(const std::string& Path, TPngImage& Image) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, Path.c_str())) return false;
  // libpng converts whatever the file stores to packed 3-byte RGB, so buf holds width times height
  // times 3 bytes.
  img.format = PNG_FORMAT_RGB;
  std::vector<png_byte> buf(PNG_IMAGE_SIZE(img));
  // A row stride of 0 means rows follow each other with no padding.
  if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) {
    png_image_free(&img);
    return false;
  }
  Image.Width = static_cast<int>(img.width);
  Image.Height = static_cast<int>(img.height);
  Image.Pixels.resize(static_cast<std::size_t>(Image.Width) * Image.Height);
  for (std::size_t i = 0; i < Image.Pixels.size(); ++i)
    Image.Pixels[i] = (std::uint32_t{buf[i * 3]} << 16) | (std::uint32_t{buf[i * 3 + 1]} << 8) | buf[i * 3 + 2];
  return true;
}

std::string ComparePictures(const std::string& ReferencePath, const TPngImage& Actual) {
  TPngImage ref;
  std::string problem;
  if (!ReadPng(ReferencePath, ref)) {
    problem = "no reference picture " + ReferencePath;
  } else if (ref.Width != Actual.Width || ref.Height != Actual.Height) {
    problem = "size " + std::to_string(Actual.Width) + "x" + std::to_string(Actual.Height) + ", reference " +
              std::to_string(ref.Width) + "x" + std::to_string(ref.Height);
  } else {
    std::size_t count = 0, first = 0;
    for (std::size_t i = 0; i < ref.Pixels.size(); ++i)
      if ((ref.Pixels[i] & 0xFFFFFF) != (Actual.Pixels[i] & 0xFFFFFF) && count++ == 0) first = i;
    // The index splits into column and row: at width 32, index 70 is (6, 2).
    if (count)
      problem = std::to_string(count) + " pixels differ, the first at (" + std::to_string(first % ref.Width) + ", " +
                std::to_string(first / ref.Width) + ")";
  }
  // Also written when the reference is missing, leaving the actual picture beside its expected
  // path.
  if (!problem.empty()) WritePng(ReferencePath + ".actual.png", Actual);
  return problem;
}

}  // namespace testing_support
