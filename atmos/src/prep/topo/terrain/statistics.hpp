// Source-data statistics: the data category of every box and the log block of
// filled subboxes and subpoint-count histograms.
#pragma once

#include <cstdint>

#include "prep/topo/terrain/terrain_types.hpp"

namespace prep {

struct SourceHistograms {
  Array<std::int32_t> nsdb;   // 102 bins of quadrant counts
  Array<std::int32_t> nspb;   // 102 bins of land subpoint counts of the quadrants
  Array<std::int32_t> nssdb;  // 102 bins of subbox counts
};

// Acquires and fills `isorc` (imjm: 2 when the box received a subpoint, else
// 0) and the histograms, and writes the statistics block.
void source_statistics(const BoxSums& sums, std::int32_t imjm, Array<std::int32_t>& isorc,
                       SourceHistograms& hist);

}  // namespace prep
