// The mask tile mosaic: the stages of the tile mask builder that assemble the
// mask window `land2d` from 1 x 1 degree mask tiles.
//
// The tiles lie on a global data grid of `npt` points per degree whose data
// columns run eastward from 180 W and whose data rows run southward from
// 60 N; the tile named after its south-west corner (e010n36 for 36-37 N,
// 10-11 E) holds one record of (npt+1) x (npt+1) int32 values, -1 land and
// 1 water, record rows from south to north. `land2d` holds the block of data
// points that covers the grid window with a margin of 0.1 degree, row 1 at
// its north edge: 1 land, 0 water.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "prep/util/array.hpp"
#include "prep/util/text.hpp"

namespace prep {

// The mask control file of the working directory.
inline constexpr const char* kMaskControlFile = "seamaskdata.dat";

// The tile data grid named by the control file (fixed for one call).
struct MaskControl {
  Text<256> froot;             // directory of the mask tiles, blank-padded
  float res = 0.0f;            // data points per degree as given
  std::int32_t npt = 0;        // res truncated: data points per degree and tile side
  std::int32_t npt1 = 0;       // npt + 1: values per row and rows of a tile record
  std::int32_t ntilesize = 1;  // tile side, degrees
  std::int32_t id2 = 0;        // data columns around the globe
  float dlat = 0.0f;           // spacing of data rows and columns, degrees
  float cshift = 0.0f;         // half a spacing
};

// The constants of the tile data grid for `froot` and `res`; `res` must lie
// in the range that read_mask_control() accepts.
MaskControl mask_control(const Text<256>& froot, float res);

// Stage 1: reads the group lsmkdata (froot, res) of "seamaskdata.dat" in the
// working directory. A missing file, a missing group, a key left out or a
// `res` below 1 (or beyond 5965232, where 360 res no longer fits 32 bits)
// ends the run with the input and output error end.
MaskControl read_mask_control();

// The mask window: bounds on the tile data grid, the tiles it touches and
// the half-widths of the averaging block.
struct MaskWindow {
  float rnlat = 0, slat = 0, west = 0, east = 0;  // grid window with its margin, degrees
  std::int32_t ist = 0, iend = 0;                 // first and last data column
  std::int32_t jst = 0, jend = 0;                 // first (northernmost) and last data row
  std::int32_t ilim = 0, jlim = 0;                // columns and rows of land2d
  float wtrue = 0, etrue = 0;                     // longitudes of the centres of columns ist, iend
  float rntrue = 0, strue = 0;                    // latitudes of the centres of rows jst, jend
  std::int32_t isunit = 0, iendunit = 0;          // first and last tile column
  std::int32_t jsunit = 0, jendunit = 0;          // first and last tile row
  std::int32_t niunit = 0, njunit = 0;            // tile columns and tile rows
  std::int32_t ilimit = 0, jlimit = 0;            // averaging block half-widths, at least 1
};

// The mask window of the grid window (apmn south, almn west, apmx north,
// almx east; degrees, as `corners` gives them) for the rotated steps dlmd and
// dphd. Computes only; mask_window() logs.
//
// Tile columns are counted with floor division, so that a window that starts
// west of 180 W (ist of 0 or less) starts at tile column 0 or below; names
// then wrap (mask_tile_name). Tile rows cover only the data rows of the tile
// grid (row 1 and south): the rows of a window north of 60 N belong to none.
MaskWindow window_bounds(const MaskControl& c, float apmn, float almn, float apmx, float almx,
                         float dlmd, float dphd);

// Stage 2 after the geography: takes the grid window from `corners`, logs the
// window, its true bounds, the block half-widths and the tile ranges, and
// acquires `land2d` (ilim x jlim) filled with -99. `glatr` and `glonr` (im x
// jm, radians) appear only in the first log line.
MaskWindow mask_window(const MaskControl& c, const Array<float>& glatr, const Array<float>& glonr,
                       Array<std::int32_t>& land2d);

// The same from a given grid window, logging from the "west= " line on.
MaskWindow mask_window(const MaskControl& c, float apmn, float almn, float apmx, float almx,
                       float dlmd, float dphd, Array<std::int32_t>& land2d);

// Name of the tile of tile column `iunit` and tile row `junit`, without
// ".bin": w180n59 for column 1, row 1. A tile column outside 1 to 360 names
// the tile it stands for once taken around the globe (0 is e179, 361 w180).
std::string mask_tile_name(const MaskControl& c, std::int32_t iunit, std::int32_t junit);

// Stage 3: logs the names of the tiles of the window, tile rows north to
// south, tile columns west to east.
void log_tile_list(const MaskControl& c, const MaskWindow& w);

// Stage 4: the grid description of land2d for ced_ij (first point at its
// north-west corner, last at its south-east corner, millidegrees); logs its
// first ten elements.
std::array<std::int32_t, 200> mask_grid_description(const MaskControl& c, const MaskWindow& w);

// Stage 5: reads the tiles of the window one tile row at a time and fills
// every element of `land2d` (1 land, 0 water), data rows north to south. A
// missing tile is water; data rows north of 60 N are water. A tile that
// cannot be opened or whose first record holds fewer than npt1 x npt1 values
// ends the run with the input and output error end.
void fill_mask_window(const MaskControl& c, const MaskWindow& w, Array<std::int32_t>& land2d);

}  // namespace prep
