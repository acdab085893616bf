// Land-sea mask from a gridded mask file of 2, 4 or 8 minutes of arc.
#pragma once

#include <cstdint>

#include "prep/util/array.hpp"

namespace prep {

// Fills the mask `isea` (imjm, compact order: 1.0 water, 0.0 land) from the
// gridded mask file chosen by seares, of idim points per row and jdim rows.
void get_sea(Array<float>& isea, std::int32_t idim, std::int32_t jdim);

}  // namespace prep
