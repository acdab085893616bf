// Land-sea mask from the 30-arc-second mask tiles.
#pragma once

#include <cstdint>
#include <span>

#include "prep/util/array.hpp"

namespace prep {

// Fills the mask `isea` (imjm, compact order: 1.0 water, 0.0 land) from the
// mask tiles named by "seamaskdata.dat", and logs the water count and a map.
void get_sea3(Array<float>& isea);

// Logs a coarse map of `map` (im x jm, first index fastest), north to south:
// every (im/30)-th column of every (jm/40)-th row from row jm-1 down, one
// line of 2-character fields per row. A grid narrower than 30 columns or
// shorter than 40 rows gets no map.
void log_mask_map(std::span<const float> map, std::int32_t im, std::int32_t jm);

}  // namespace prep
