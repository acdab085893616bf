/*
 * Samples a land shape on the one-degree cells around a grid and writes each cell as a single
 * framed record, together with the control file that points to them. write_mask_tiles gets the
 * grid's geographic window from prep::corners, widens it, and for each cell combines the name,
 * value and record functions. Those functions can also be called on their own. File names and
 * sample positions both use the wrapped longitude, so the two agree across the 180-degree
 * meridian.
 */
#include "casegen/mask_tiles.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "casegen/gridded_mask.hpp"
#include "prep/topo/geometry.hpp"

namespace casegen {
namespace {

void put_word(std::ofstream& out, std::uint32_t w) {
  const char b[4] = {static_cast<char>(w & 0xff), static_cast<char>((w >> 8) & 0xff),
                     static_cast<char>((w >> 16) & 0xff), static_cast<char>((w >> 24) & 0xff)};
  out.write(b, 4);
}

// Longitude in [-180, 180).
std::int32_t wrap_degrees(std::int32_t lon) {
  // The remainder takes the sign of the dividend, hence the correction below. For 190 the result
  // is 10 - 180 = -170.
  std::int32_t w = (lon + 180) % 360;
  if (w < 0) w += 360;
  return w - 180;
}

}  // namespace

std::string mask_tile_file_name(std::int32_t lon_west, std::int32_t lat_south) {
  const std::int32_t lon = wrap_degrees(lon_west);
  char name[32];
  // The sign goes into the letter and the digits hold the magnitude: -10 gives w010. A longitude
  // of 180 wraps to -180 and is named w180.
  std::snprintf(name, sizeof name, "%c%03d%c%02d.bin", lon < 0 ? 'w' : 'e', lon < 0 ? -lon : lon,
                lat_south < 0 ? 's' : 'n', lat_south < 0 ? -lat_south : lat_south);
  return name;
}

void write_mask_control(const std::filesystem::path& dir, const std::string& froot,
                        std::int32_t res) {
  write_text_file(dir / "seamaskdata.dat", " &lsmkdata\n  froot = '" + froot +
                                               "',\n  res = " + std::to_string(res) + ".\n /\n");
}

void write_mask_tile_record(const std::filesystem::path& path,
                            const std::vector<std::int32_t>& values) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  // An empty list still gives a well-formed record: two zero length words with nothing between.
  const auto length = static_cast<std::uint32_t>(4 * values.size());
  put_word(out, length);
  for (std::int32_t v : values) put_word(out, static_cast<std::uint32_t>(v));
  put_word(out, length);
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::int32_t> mask_tile_values(std::int32_t npt, std::int32_t lat_south,
                                           std::int32_t lon_west, const LandShape& land) {
  const std::int32_t npt1 = npt + 1;
  std::vector<std::int32_t> values;
  values.reserve(static_cast<std::size_t>(npt1) * static_cast<std::size_t>(npt1));
  for (std::int32_t h = 0; h <= npt; ++h) {
    // Row 0 lies half a step south of the tile and rows 1 to npt at the point centres. With npt =
    // 40 the offsets run from -0.0125 to 0.9875 degrees.
    const double lat = lat_south + (h - 0.5) / npt;
    for (std::int32_t v = 1; v <= npt1; ++v) {
      // Here the surplus value is the last one, v = npt + 1, half a step beyond the east edge.
      const double lon = lon_west + (v - 0.5) / npt;
      values.push_back(land(lat, lon) ? -1 : 1);
    }
  }
  return values;
}

std::vector<std::filesystem::path> write_mask_tiles(const std::filesystem::path& dir,
                                                    const Grid& grid,
                                                    const MaskTileOptions& options) {
  // Calling an empty std::function throws, so the default shape is put in before any tile is
  // sampled.
  const LandShape land = options.land ? options.land : LandShape(gridded_mask_is_land);
  // Even rows hold one point fewer than odd rows: 31 x 31 gives 961 - 15 = 946.
  const std::int32_t imjm = grid.im * grid.jm - grid.jm / 2;
  float south = 0.0f, west = 0.0f, north = 0.0f, east = 0.0f;
  prep::corners(grid.im, grid.jm, imjm, grid.tph0d, grid.tlm0d, grid.dlmd, grid.dphd, south, west,
                north, east);

  write_mask_control(dir, options.froot, options.res);
  std::vector<std::filesystem::path> paths;
  // floor rather than a plain cast, which would round negative degrees toward zero and miss the
  // southernmost or westernmost cell.
  const auto lat0 = static_cast<std::int32_t>(std::floor(south - 1.0f));
  const auto lat1 = static_cast<std::int32_t>(std::floor(north + 1.0f));
  const auto lon0 = static_cast<std::int32_t>(std::floor(west - 1.0f));
  const auto lon1 = static_cast<std::int32_t>(std::floor(east + 1.0f));
  for (std::int32_t lat = lat0; lat <= lat1; ++lat) {
    // The tile grid runs from 60 N southward.
    if (lat >= 60 || lat < -90) continue;
    for (std::int32_t lon = lon0; lon <= lon1; ++lon) {
      const std::filesystem::path path = dir / options.froot / mask_tile_file_name(lon, lat);
      write_mask_tile_record(path, mask_tile_values(options.res, lat, wrap_degrees(lon), land));
      paths.push_back(path);
    }
  }
  return paths;
}

}  // namespace casegen
