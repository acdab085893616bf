/*
 * Evaluates an analytic coastline on the regular latitude-longitude grid of the data set that
 * seares selects and writes the result as framed binary records. write_gridded_mask derives the
 * steps from the corner points and passes a callback to write_mask_records, which asks for the
 * values row by row. The land test depends only on the position, so the data sets describe the
 * same shape at different resolutions.
 */
#include "casegen/gridded_mask.hpp"

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace casegen {
namespace {

constexpr GriddedMaskSet kSets[] = {
    {"US_2m_slm.ieee", 4501, 2101, 9.983, 179.983, 80.017, -29.983},
    {"global_4m.ieee", 5400, 2700, -89.933, -179.933, 89.933, 179.933},
    {"global_8m.ieee", 2700, 1350, -89.967, -179.967, 89.967, 179.967},
};

struct Anchor {
  double lat0, lon0;
};
constexpr Anchor kAnchors[] = {{45.0, 12.0}, {40.0, -95.0}};

// Longitude in [-180, 180).
double wrap_longitude(double lon) {
  double w = std::fmod(lon + 180.0, 360.0);
  // fmod keeps the sign of its first argument, so a negative remainder is moved up by one turn:
  // -190 gives -10, then 350, and returns 170.
  if (w < 0.0) w += 360.0;
  return w - 180.0;
}

bool land_near(const Anchor& a, double lat, double lon) {
  if (lat < a.lat0 - 9.0 || lat > a.lat0 + 11.0) return false;
  const double east = wrap_longitude(lon - a.lon0);  // degrees east of the anchor
  // The coast slants: ten degrees north of the anchor it lies five degrees further east.
  if (east < -22.0 || east > 0.5 * (lat - a.lat0)) return false;
  const double dy = lat - (a.lat0 + 0.2);
  // A degree of longitude shrinks with the cosine of latitude; without this factor the lake would
  // be an ellipse on the ground.
  const double dx = (east + 1.1) * std::cos(lat * 3.14159265358979323846 / 180.0);
  return dx * dx + dy * dy > 0.3 * 0.3;
}

void put_word(std::vector<unsigned char>& out, std::uint32_t w) {
  for (int b = 0; b < 4; ++b) out.push_back(static_cast<unsigned char>(w >> (8 * b)));
}

}  // namespace

const GriddedMaskSet& gridded_mask_set(float seares) {
  // Exact comparison works here because 2, 4 and 8 have exact float representations.
  if (seares == 2.0f) return kSets[0];
  if (seares == 4.0f) return kSets[1];
  if (seares == 8.0f) return kSets[2];
  throw std::invalid_argument("no gridded mask data set for seares " + std::to_string(seares));
}

bool gridded_mask_is_land(double lat, double lon) {
  for (const Anchor& a : kAnchors) {
    if (land_near(a, lat, lon)) return true;
  }
  return false;
}

void write_mask_records(const std::filesystem::path& path, std::int32_t idim, std::int32_t jdim,
                        const std::function<float(std::int32_t, std::int32_t)>& value) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  // The length counts the data bytes only, not the two length words around them: 4501 points give
  // 18004.
  const auto length = static_cast<std::uint32_t>(4 * idim);
  std::vector<unsigned char> record;
  record.reserve(static_cast<std::size_t>(idim) * 4 + 8);
  for (std::int32_t j = 1; j <= jdim; ++j) {
    record.clear();
    put_word(record, length);
    for (std::int32_t i = 1; i <= idim; ++i) {
      const float v = value(i, j);
      std::uint32_t bits = 0;
      std::memcpy(&bits, &v, 4);
      put_word(record, bits);
    }
    put_word(record, length);
    out.write(reinterpret_cast<const char*>(record.data()),
              static_cast<std::streamsize>(record.size()));
  }
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path write_gridded_mask(const std::filesystem::path& dir, float seares) {
  const GriddedMaskSet& s = gridded_mask_set(seares);
  // Eastward extent from the first to the last column (the 2-minute set
  // crosses the 180-degree meridian, so its last longitude is negative).
  const double width = std::fmod(s.lon2 - s.lon1 + 360.0, 360.0);
  // Points include both ends, so there is one step fewer than points: 150.034 / 4500 is about
  // 0.0333 degrees for the 2-minute set.
  const double dlon = width / (s.idim - 1);
  const double dlat = (s.lat2 - s.lat1) / (s.jdim - 1);
  const std::filesystem::path path = dir / s.file;
  write_mask_records(path, s.idim, s.jdim, [&](std::int32_t i, std::int32_t j) {
    const double lat = s.lat1 + (j - 1) * dlat;
    // This can run past 180 degrees; land_near wraps the difference from its anchor, so no
    // wrapping is needed here.
    const double lon = s.lon1 + (i - 1) * dlon;
    return gridded_mask_is_land(lat, lon) ? 1.0f : 0.0f;
  });
  return path;
}

}  // namespace casegen
