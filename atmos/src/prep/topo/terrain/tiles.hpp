// Terrain tiles: the tile table that covers the grid window, and the reading
// of one tile (or its replacement by height 0 when the file is missing).
//
// A tile covers 5 x 5 degrees with 6001 x 6001 heights 1/1200 degree apart:
// a text file of 6 header lines and 6001 rows, north row first, each row
// west to east.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "prep/topo/terrain/terrain_types.hpp"
#include "prep/util/array.hpp"
#include "prep/util/text.hpp"

namespace prep {

struct TileTable {
  std::int32_t minlat = 0, maxlat = 0, minlon = 0, maxlon = 0;  // tile-range edges, degrees
  std::int32_t ntiles = 0;
  Array<Text<14>> ctile;  // tile names, held to the end of the run
  Array<float> tfn, tfx;  // south and north edge latitudes
  Array<float> tln, tlx;  // west and east edge longitudes
};

// Spacing of the tile points, 1/1200 degree (bits 0x3a5a740e); 5 degrees
// divided by it is exactly 6000.
inline constexpr float kR30s = 1.0f / 1200.0f;

// Characters of a tile path: blank-filled.
inline constexpr std::size_t kTilePathLength = 255;
using TilePath = Text<kTilePathLength>;

// Tile range and tile table of the grid window, with their log lines; also
// acquires the tile buffer `iht` (6001 x 6001).
void build_tile_table(const GridWindow& win, TileTable& table, Array<std::int16_t>& iht);

// Tile loop step for table entry n: when the entry is selected, reads the
// tile into `iht` (or fills it with 0 when missing), sets negative heights to
// 0, fills `tile` and returns true; returns false for an entry that is not
// selected. Ends the run on a tile that exists but cannot be opened.
bool load_tile(const TileTable& table, std::int32_t n, const GridWindow& win,
               std::string_view topo_in, Array<std::int16_t>& iht, CurrentTile& tile);

// Releases the per-tile arrays after the loop (the names stay).
void release_tile_arrays(TileTable& table, Array<std::int16_t>& iht);

// --- Pieces of the tile loop -------------------------------------------------

// Whether entry n meets the window: its latitudes, edges included, and its
// longitudes directly or across the 180-degree meridian. Every comparison is
// made (a NaN fails each of them).
bool tile_selected(const TileTable& table, std::int32_t n, const GridWindow& win);

// Path of a tile: `topo_in` up to its first blank followed directly by the
// name, blank-filled or cut to 255 characters. A `topo_in` without a blank, or
// starting with one, contributes nothing.
TilePath tile_path(std::string_view topo_in, std::string_view name);

// Distances in cells from the window's west and east edges to the tile's
// edges, and the first and last tile column to place.
struct TileColumns {
  std::int32_t nwd = 0, ned = 0;
  std::int32_t nlo1 = 0, nlo2 = 0;
};
TileColumns tile_columns(float awlo, float aelo, std::int32_t nlon, const GridWindow& win);

// Reads the text of a tile from `f`: skips 6 header lines, then reads `nrows`
// rows of `ncols` values into `out` (row after row, ncols values each).
//
// Rules of the text: a row starts on a new line and may continue over any
// number of lines; values are separated by blanks, tabs, commas and line
// feeds; r*v stands for r copies of v; a value with a fraction or an exponent
// is truncated toward zero, and a whole number is taken modulo 65536 into
// int16; what follows a row's last value on its line is ignored. A carriage
// return directly before a line feed (or before the end of the file) is taken
// as part of that line end; anywhere else it is a malformed character. Null
// values (two commas in a row, a comma first on a row, r*) and the elements
// after a slash that ends a row early are set to 0.
//
// Fewer than 6 header lines, fewer rows than asked, or a malformed value end
// the run with the input and output error end, naming `path`, the row and
// the line. The file is read in blocks of 1 MiB; a single value (or run of
// characters without a separator) longer than that is reported as malformed.
void read_tile_text(std::FILE* f, std::string_view path, std::int32_t ncols, std::int32_t nrows,
                    std::int16_t* out);

}  // namespace prep
