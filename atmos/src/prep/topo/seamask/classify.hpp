// The classification step that both land-sea mask builders share: the
// nearest data point, the land fraction of the averaging block around it
// against fraclk, and the nearest-point rule near the edge of the data.
#pragma once

#include <cstdint>
#include <span>

#include "prep/util/array.hpp"

namespace prep {

// Which builder classifies: the log lines and the data type differ.
enum class MaskSource { gridded_file, tile_mosaic };

struct ClassifyParams {
  MaskSource source;
  std::int32_t ilimit;                // half-width of the averaging block in data columns
  std::int32_t jlimit;                // in data rows
  std::span<const std::int32_t> gds;  // grid description of the data array (ced_ij)
  float fraclk;                       // land-fraction threshold
  std::int32_t khl22;                 // first H point of the classified range
};

// Classifies H point k at (glatd, glond degrees east) on the data array
// `data` of nx columns by ny rows (first index fastest): returns 0.0 for land
// or 1.0 for water, writing the step's log lines.
template <class T>
float classify_point(const ClassifyParams& p, std::span<const T> data, std::int32_t nx,
                     std::int32_t ny, std::int32_t k, float glatd, float glond);

// Nearest data column or row of the fractional position x: x + 0.5 truncated
// toward zero, so 2.5 gives 3, 0.49 gives 0 and -0.6 gives 0 (not -1).
std::int32_t nearest_index(float x);

// Classifies the H points p.khl22..khh22 of `isea` in ascending order from
// their positions in the full im x jm geography `glatr`, `glonr` (radians,
// longitude positive west); stores imt = 2*im-1 in grid_const at every point.
template <class T>
void classify_range(const ClassifyParams& p, std::span<const T> data, std::int32_t nx,
                    std::int32_t ny, const Array<float>& glatr, const Array<float>& glonr,
                    std::int32_t khh22, Array<float>& isea);

// Column i and row j of H point k in the full im x jm array.
void hpoint_position(std::int32_t k, std::int32_t im, std::int32_t imt, std::int32_t& i,
                     std::int32_t& j);

// Latitude and longitude of a geography position in degrees: glatd from
// radians; glond degrees east in (0, 360] from the westward longitude.
void position_degrees(float glatr, float glonr, float& glatd, float& glond);

}  // namespace prep
