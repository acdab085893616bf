// Terrain tiles: the tile table that covers the grid window, and the reading
// of one tile (or its replacement by height 0 when the file is missing).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "prep/topo/terrain/terrain_types.hpp"
#include "prep/util/array.hpp"
#include "prep/util/text.hpp"

namespace prep {

struct TileTable {
  std::int32_t minlat = 0, maxlat = 0, minlon = 0, maxlon = 0;  // tile-range edges, degrees
  std::int32_t ntiles = 0;
  Array<Text<14>> ctile;   // tile names, held to the end of the run
  Array<float> tfn, tfx;   // south and north edge latitudes
  Array<float> tln, tlx;   // west and east edge longitudes
};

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

}  // namespace prep
