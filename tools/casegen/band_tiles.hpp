// Case generator: terrain tiles with the varied heights of a full tile inside
// a box of rows and columns and one repeated value everywhere else. Such a
// tile reads and places like a full tile where a small grid looks at it, but
// takes a fraction of the text, so an end-to-end test can write several.
#pragma once

#include <filesystem>
#include <string>

#include "casegen/tiles.hpp"

namespace casegen {

// Rows first_row..last_row and columns first_col..last_col (1..6001,
// inclusive) of the box that holds full_tile_height values.
struct CellBox {
  int first_row = 1, last_row = kTileSide;
  int first_col = 1, last_col = kTileSide;
};

// The rows and columns of tile `id` whose cells meet the geographic box
// south..north, west..east (degrees), clipped to the tile.
CellBox cells_of(TileId id, double south, double north, double west, double east);

// Rows inside the box: a repeat for the columns west of it, one value per
// column inside it, a repeat east of it. Rows outside: a single repeat.
// The repeated value is `outside`.
std::string band_tile_text(TileId id, const CellBox& box, int outside = 7);

}  // namespace casegen
