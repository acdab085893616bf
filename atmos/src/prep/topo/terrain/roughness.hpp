// Directional effective roughness: obstacles along the subbox lines of four
// directions, the roughness fields zha, zas, z0eff and the obstacle report.
#pragma once

#include <cstdint>

#include "prep/topo/terrain/terrain_types.hpp"

namespace prep {

// Constants of the roughness computation (bits as the formulas need them).
struct RoughnessConstants {
  float a, z0, cd, vk, rvk2, rz0, dmin, hmin, wtamin;
};

// Sets the constants and writes their log line.
RoughnessConstants roughness_constants();

// Obstacle counts by histogram row, direction and data category (17 x 4 x 4).
struct ObstacleCounts {
  Array<std::int32_t> kndir, kldir, kwdir;
};

// Acquires and clears the counts; writes the two set-up lines.
void obstacle_report_setup(ObstacleCounts& counts);

struct RoughnessFields {
  Array<float> zha, zas, z0eff;  // imjm x 4 each
};

// The roughness phase: acquires the fields, runs the per-point loop over all
// H points (frame values at boundary-frame points, four direction walks and
// the direction roughness elsewhere, counting obstacles as it goes) and writes
// the closing line. The caller releases isorc and hbm2 afterwards.
void effective_roughness(const Array<float>& hssb, const Array<float>& hbm2,
                         const Array<std::int32_t>& isorc, const Array<float>& smk,
                         const CompactIndex& ci, const RoughnessConstants& rc,
                         ObstacleCounts& counts, RoughnessFields& fields);

// Writes the obstacle report (categories 4, 3, 2, 1).
void obstacle_report(const ObstacleCounts& counts);

}  // namespace prep
