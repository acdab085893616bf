// Placement of a whole tile that lies inside the grid window.
#pragma once

#include <cstdint>

#include "prep/topo/terrain/terrain_types.hpp"
#include "prep/util/array.hpp"

namespace bench {

// The placement case, set up once: the grid in the shared records, its
// window, the tile's heights (negative ones set to 0) and its columns.
struct PlacementCase {
  prep::GridWindow win;
  prep::Array<std::int16_t> iht;
  prep::CurrentTile tile;
  std::int64_t subpoints = 0;  // subpoints visited by one placement of the tile
};

PlacementCase& placement_case();

}  // namespace bench
