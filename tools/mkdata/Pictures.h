// From a manifest entry to a finished picture item: the painter draws each cell, the cells
// are laid out in a grid, and the sheet becomes a 24-bit TDIB whose colour key no ordinary
// pixel can hit on a 16-bit (RGB565) display.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/DataManifest.h"
#include "tools/mkdata/Archives.h"
#include "tools/mkdata/Raster.h"

namespace mkdata {

struct Sheet {
  Raster Pixels;
  int Columns = 1, Rows = 1;
  float Threshold = 0.5f;
};

// Columns of the grid: the largest divisor of Cells that keeps the sheet at most 2048
// pixels wide (at least one), so the grid holds exactly Cells cells.
int SheetColumns(int Cells, int CellWidth);

// Draws every cell (thread-safe). Raises platform::Exception when no painter knows the name.
Sheet DrawSheet(const game::TManifestPicture& Entry, const std::string& List);

// RGB565 of a 24-bit colour.
inline std::uint16_t To565(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
  return static_cast<std::uint16_t>(((R >> 3) << 11) | ((G >> 2) << 5) | (B >> 3));
}

// The setup program's title picture as a JPEG file (uses the platform's bitmap: one thread
// at a time).
constexpr int TitleWidth = 521, TitleHeight = 382;  // the first tab's page, drawn 1:1
std::vector<std::uint8_t> MakeTitleJpeg();

// The sheet as a picture item (uses the platform's bitmap: one thread at a time).
PictureArchiveItem MakePictureItem(const game::TManifestPicture& Entry, const Sheet& S);

}  // namespace mkdata
