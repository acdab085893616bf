/*
 * Builds the text of a tile that has real heights only in a box of cells and one fill value
 * elsewhere, written as counted repeats; cells_of turns bounds in degrees into that box.
 */
#include "casegen/band_tiles.hpp"

#include <algorithm>
#include <cmath>

namespace casegen {

// The box is rounded outwards: a north bound 0.5 degree below the north edge gives first row 600,
// whose centre at 599.5/1200 lies just north of it.
CellBox cells_of(TileId id, double south, double north, double west, double east) {
  // Cell r, i is centred (r - 0.5)/1200 degree south of the north edge and
  // (i - 0.5)/1200 degree east of the west edge.
  const double north_edge = id.south() + 5.0;
  auto clip = [](double v) { return std::clamp(static_cast<int>(v), 1, kTileSide); };
  CellBox b;
  b.first_row = clip(std::floor((north_edge - north) * 1200.0));
  b.last_row = clip(std::ceil((north_edge - south) * 1200.0) + 1);
  b.first_col = clip(std::floor((west - id.west()) * 1200.0));
  b.last_col = clip(std::ceil((east - id.west()) * 1200.0) + 1);
  return b;
}

std::string band_tile_text(TileId id, const CellBox& box, int outside) {
  const std::string fill = std::to_string(outside);
  std::string text = tile_header(id);
  for (int r = 1; r <= kTileSide; ++r) {
    if (r < box.first_row || r > box.last_row || box.first_col > box.last_col) {
      text += std::to_string(kTileSide) + "*" + fill + "\n";
      continue;
    }
    if (box.first_col > 1) text += std::to_string(box.first_col - 1) + "*" + fill + " ";
    for (int i = box.first_col; i <= box.last_col; ++i) {
      text += std::to_string(full_tile_height(id, i, r));
      text += i < box.last_col ? ' ' : '\n';
    }
    if (box.last_col < kTileSide) {
      // The last height ended the row with a newline, which must go before the fill can follow.
      text.pop_back();
      text += " " + std::to_string(kTileSide - box.last_col) + "*" + fill + "\n";
    }
  }
  return text;
}

}  // namespace casegen
