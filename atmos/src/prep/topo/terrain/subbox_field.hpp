// Subbox height field: every subbox of every box gets a mean height.
#pragma once

#include "prep/topo/terrain/terrain_types.hpp"

namespace prep {

// Turns the subbox sums of `sums.hssb` into means, fills empty subboxes with
// their box mean, logs boxes without subpoints (with glat, glon), releases
// glat and glon and writes the closing line.
void subbox_height_field(BoxSums& sums, Array<float>& glat, Array<float>& glon);

}  // namespace prep
