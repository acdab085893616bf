// Box heights: the generator's H-point geography, the silhouette height, the
// mean box height and the valley test.
#pragma once

#include "prep/topo/terrain/terrain_types.hpp"

namespace prep {

// Acquires and fills glat, glon (imjm, degrees; longitude east, not wrapped).
void generator_geography(Array<float>& glat, Array<float>& glon);

// Acquires hgtk and smk (imjm), puts the silhouette height of every box of
// the loop range into hgtk and writes the loop's log line.
void box_height_loop(const BoxSums& sums, const Array<float>& hbm2, const CompactIndex& ci,
                     bool sigma, Array<float>& hgtk, Array<float>& smk);

// Acquires and fills agtk (imjm), then releases hsb and ndb.
void mean_box_height(BoxSums& sums, Array<float>& agtk);

// Both passes of the valley test at the land points of the interior range,
// then the closing log line.
void valley_test(const Array<float>& agtk, const Array<float>& smk, const CompactIndex& ci,
                 Array<float>& hgtk);

}  // namespace prep
