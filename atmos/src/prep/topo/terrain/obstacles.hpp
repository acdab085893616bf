// Obstacles along the subbox lines of an H-point box.
//
// The roughness of a point is built from the subbox mean heights of its own
// box and its eight neighbour boxes, read along straight lines of subboxes in
// four directions (1 west-east, 2 south-west to north-east, 3 south-north,
// 4 south-east to north-west, rotated grid). Along a line the extremes search
// finds peaks between two minima, in whole metres; a line with two peaks may
// have them merged into one; the obstacle heights are summed per direction.
//
// The pieces are pure functions so that a single line or direction can be
// driven on its own.
#pragma once

#include <cstdint>
#include <span>

#include "prep/topo/terrain/roughness.hpp"
#include "prep/topo/terrain/terrain_types.hpp"

namespace prep {

// Grid distances and box area of one H point.
struct PointGeometry {
  // Metres; ds[m-1] is the strip width of direction m: the north-south
  // spacing of the west-east lines (m = 1), the west-east spacing of the
  // south-north lines (m = 3), the subbox side (m = 2 and 4).
  float ds[4];
  float area;   // box area, square metres
  float rarea;  // 1 / area
};

// Geometry of the H point with compact index k on a grid of `im` points per
// odd row (`imt` = 2*im-1), row 1 at rotated latitude `sbd`, steps `dlmd`,
// `dphd` (degrees); `a` is the earth radius in metres.
PointGeometry point_geometry(std::int32_t k, std::int32_t im, std::int32_t imt, float sbd,
                             float dlmd, float dphd, float a);

// Number of subbox lines of direction m (7 for 1 and 3, 4 for 2 and 4).
std::int32_t lines_of_direction(std::int32_t m);

// Walk range of line `is` of direction m: js = jmin..jmax.
struct LineRange {
  std::int32_t jmin, jmax;
};
LineRange line_range(std::int32_t m, std::int32_t is);

// Subbox (issb, jssb) of box kssb visited at step js of line `is` of
// direction m, seen from box k.
struct SubboxRef {
  std::int32_t issb, jssb, kssb;
};
SubboxRef locate_subbox(std::int32_t m, std::int32_t is, std::int32_t js, std::int32_t k,
                        const CompactIndex& ci);

// Extremes of one subbox line: minimum, peak, minimum(, peak, minimum) in
// whole metres. nexvlf 0 or 1: no obstacle; 3: one; 5: two sharing exvl[2].
struct LineExtremes {
  std::int32_t nexvlf = 0;
  float exvl[5] = {};
};

// The extremes search over the heights of one line in walk order.
LineExtremes search_extremes(std::span<const float> heights);

// Length in metres of a line of `llsb` subboxes of direction m.
float line_length(std::int32_t m, std::int32_t llsb, const float ds[4]);

// Merge test of a line with two obstacles (nexvlf 5): replaces them by the
// single obstacle from the first minimum to the last with the higher peak
// when that one has the larger tentative roughness. k and m name the point
// and direction in the log line of the tentative roughness.
void merge_test(LineExtremes& e, float sl, std::int32_t k, std::int32_t m,
                const RoughnessConstants& rc);

// Heights of the obstacles of a line in list order (each at least 0.5 m and
// a multiple of 0.5 m).
struct LineObstacles {
  std::int32_t n = 0;
  float height[2] = {};
};
LineObstacles line_obstacles(const LineExtremes& e);

// Line `is` of direction m at point k: its heights from hssb, the extremes
// search, the merge test and the resulting obstacles.
LineObstacles walk_line(std::int32_t m, std::int32_t is, std::int32_t k, const Array<float>& hssb,
                        const CompactIndex& ci, const float ds[4], const RoughnessConstants& rc);

// Obstacle sums of one direction: htdir the heights, hhdir their squares,
// ndir their count (a real holding a whole number). A direction without
// obstacles is handed on as one obstacle of height hmin.
struct DirectionSums {
  float htdir = 0, hhdir = 0, ndir = 0;
};
DirectionSums direction_walk(std::int32_t m, std::int32_t k, const Array<float>& hssb,
                             const CompactIndex& ci, const float ds[4],
                             const RoughnessConstants& rc);

}  // namespace prep
