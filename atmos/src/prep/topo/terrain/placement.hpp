// Source-point placement: every source cell of a terrain tile is sampled at up
// to four subpoints, each placed in its H-point box, quadrant and subbox.
#pragma once

#include <cstdint>

#include "prep/topo/terrain/terrain_types.hpp"

namespace prep {

// Acquires the count and sum arrays for imjm boxes, all zero.
void create_box_arrays(std::int32_t imjm, BoxSums& sums);

// Adds the subpoints of the current tile to the sums, in the visiting order
// rows north to south, columns west to east, southern sub-row first,
// sub-columns west to east.
void place_tile(const Array<std::int16_t>& iht, const CurrentTile& tile, const GridWindow& win,
                BoxSums& sums);

// Turns the quadrant sums into quadrant means (0 where a quadrant is empty).
void quadrant_means(BoxSums& sums);

}  // namespace prep
