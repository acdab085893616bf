// Land-sea mask from the 30-arc-second mask tiles.
#pragma once

#include "prep/util/array.hpp"

namespace prep {

// Fills the mask `isea` (imjm, compact order: 1.0 water, 0.0 land) from the
// mask tiles named by "seamaskdata.dat", and logs the water count and a map.
void get_sea3(Array<float>& isea);

}  // namespace prep
