// Directional effective roughness: obstacles along the subbox lines of four
// directions, the roughness fields zha, zas, z0eff and the obstacle report.
#pragma once

#include <cstdint>
#include <span>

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

// Writes the obstacle report (categories 4, 3, 2, 1) and releases the counts.
void obstacle_report(ObstacleCounts& counts);

// The single steps of the roughness phase.

// Tentative roughness of one subbox line, whole metres: the roughness length
// that the obstacle heights `h` (one or two, each at least 0.5 m) give on a
// line of length `sl` metres. A floored wtarea is logged with k and m.
std::int32_t tentative_roughness(std::span<const float> h, float sl, std::int32_t k, std::int32_t m,
                                 const RoughnessConstants& rc);

// Values of a boundary-frame point k: z0eff = z0, zha = zas = 0.
void frame_values(std::int32_t k, const RoughnessConstants& rc, RoughnessFields& fields);

// zha, zas and z0eff of point k in the four directions from the obstacle
// height sums htadir and sums of squares hhadir, the strip widths ds and
// 1 / box area. Element m-1 of each array belongs to direction m.
void direction_roughness(std::int32_t k, const float htadir[4], const float hhadir[4],
                         const float ds[4], float rarea, const RoughnessConstants& rc,
                         RoughnessFields& fields);

// Counts the obstacle count ndir of direction m at point k (data category l,
// mask value smkk) into the histograms.
void count_obstacles(ObstacleCounts& counts, std::int32_t m, std::int32_t l, float ndir,
                     float smkk);

}  // namespace prep
