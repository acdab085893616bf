// Gridded land-sea mask files of 2, 4 and 8 minutes of arc for generated
// cases: record-framed little-endian files, one record per data row from
// south to north, each of idim 32-bit reals (1.0 land, 0.0 water).
//
// The land is two copies of one shape, so that a grid centred on either
// anchor sees a coast and a lake with any of the three data sets:
//   - at 45 N 12 E (the default grid of Settings), inside the 4- and
//     8-minute sets;
//   - at 40 N 95 W, inside the 2-minute set (which covers 9.983 to 80.017 N
//     and 179.983 E eastward to 29.983 W).
// Around an anchor (lat0, lon0) the continent fills the latitudes lat0-9 to
// lat0+11 from lon0-22 east to a coast at lon0 + 0.5*(lat - lat0) degrees
// (running north-north-east through the anchor), and a round lake of radius
// 0.3 degrees lies at (lat0+0.2, lon0-1.1). Everything else is water.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace casegen {

// A gridded mask data set: its file name and size, and the geographic
// position of its first (south-west) and last (north-east) points, degrees.
struct GriddedMaskSet {
  const char* file;
  std::int32_t idim, jdim;
  double lat1, lon1, lat2, lon2;
};

// The data set that `seares` (2, 4 or 8) selects; throws std::invalid_argument
// for any other value.
const GriddedMaskSet& gridded_mask_set(float seares);

// Whether the generated land covers the point (latitude, longitude east in
// degrees, any longitude range).
bool gridded_mask_is_land(double lat, double lon);

// Writes the mask file of `seares` (2, 4 or 8) into `dir` (created when
// missing) and returns its path.
std::filesystem::path write_gridded_mask(const std::filesystem::path& dir, float seares);

// Writes `jdim` records of `idim` reals, value(i, j) at point i of record j
// (both from 1), to `path`.
void write_mask_records(const std::filesystem::path& path, std::int32_t idim, std::int32_t jdim,
                        const std::function<float(std::int32_t, std::int32_t)>& value);

}  // namespace casegen
