// 30-arc-second style mask tiles for generated cases: 1 x 1 degree
// record-framed little-endian files of one record of (npt+1) x (npt+1) int32
// values, -1 land and 1 water, record rows from south to north, named after
// their south-west corner (e010n36.bin for 36-37 N, 10-11 E), and the mask
// control file "seamaskdata.dat" that names their directory and resolution.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "casegen/casegen.hpp"

namespace casegen {

// Whether the point (latitude, longitude east; degrees) is land.
using LandShape = std::function<bool(double lat, double lon)>;

struct MaskTileOptions {
  std::int32_t res = 40;            // data points per degree
  std::string froot = "masktiles";  // tile directory, as written into the control file
  LandShape land;                   // empty: the land of the gridded mask files
};

// Name of the tile whose south-west corner lies at `lat_south` N and
// `lon_west` E (integer degrees; the longitude is taken into -180..179).
std::string mask_tile_file_name(std::int32_t lon_west, std::int32_t lat_south);

// Writes "seamaskdata.dat" into `dir`: the group lsmkdata with froot and res.
void write_mask_control(const std::filesystem::path& dir, const std::string& froot,
                        std::int32_t res);

// Writes one record of the given values to `path` (a tile of any content,
// also a malformed one).
void write_mask_tile_record(const std::filesystem::path& path,
                            const std::vector<std::int32_t>& values);

// The values of the tile at (lat_south, lon_west): value v (1..npt+1) of
// record row h (0..npt) stands for the point at latitude
// lat_south + (h - 0.5)/npt and longitude lon_west + (v - 0.5)/npt, so that
// the npt x npt values a reader uses lie at the centres of the tile's data
// points; -1 where `land` says land, 1 elsewhere.
std::vector<std::int32_t> mask_tile_values(std::int32_t npt, std::int32_t lat_south,
                                           std::int32_t lon_west, const LandShape& land);

// Writes "seamaskdata.dat" and the tiles of every 1 x 1 degree cell that the
// grid's mask window can touch (the grid window with a margin of one
// degree) into `dir` (froot is taken relative to `dir`). Returns the tile
// paths.
std::vector<std::filesystem::path> write_mask_tiles(const std::filesystem::path& dir,
                                                    const Grid& grid,
                                                    const MaskTileOptions& options = {});

}  // namespace casegen
