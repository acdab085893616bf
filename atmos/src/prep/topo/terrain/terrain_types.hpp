// Values and arrays that several steps of the terrain generator share.
#pragma once

#include <cstdint>

#include "prep/util/array.hpp"

namespace prep {

// Compact-index constants: neighbour offsets and the full and interior ranges.
struct CompactIndex {
  std::int32_t kne = 0;    // north-east neighbour (next row): im
  std::int32_t knw = 0;    // north-west neighbour (next row): im-1
  std::int32_t kse = 0;    // south-east neighbour (previous row): 1-im
  std::int32_t ksw = 0;    // south-west neighbour (previous row): -im
  std::int32_t ninc = 0;   // two rows north at the same rotated longitude: 2*im-1
  std::int32_t khl00 = 0;  // first index of the full range: 1
  std::int32_t khh00 = 0;  // last index of the full range: imjm
  std::int32_t khl22 = 0;  // first index of the interior range: 2*im+1
  std::int32_t khh22 = 0;  // last index of the interior range: imjm-2*im

  static CompactIndex make(std::int32_t im, std::int32_t imjm) {
    CompactIndex c;
    c.kne = im;
    c.knw = im - 1;
    c.kse = 1 - im;
    c.ksw = -im;
    c.ninc = 2 * im - 1;
    c.khl00 = 1;
    c.khh00 = imjm;
    c.khl22 = 2 * im + 1;
    c.khh22 = imjm - 2 * im;
    return c;
  }
};

// Grid window from corners, degrees east: south and north latitudes, west and
// east longitudes.
struct GridWindow {
  float apmn = 0;
  float almn = 0;
  float apmx = 0;
  float almx = 0;
};

// The terrain tile being placed: its heights are in the tile buffer `iht`
// (6001 x 6001, column west to east fastest, row north to south).
struct CurrentTile {
  float awlo = 0;         // west edge, degrees east
  float alt0d = 0;        // north edge, degrees
  std::int32_t nlat = 0;  // rows (6001)
  std::int32_t nlo1 = 0;  // first column to place
  std::int32_t nlo2 = 0;  // last column to place
};

inline constexpr std::int32_t kTileSide = 6001;

// Subpoint counts and height sums per quadrant and per subbox of every box.
struct BoxSums {
  Array<std::int32_t> ndb;   // imjm x 4: subpoints per box and quadrant
  Array<float> hsb;          // imjm x 4: their height sum, later the quadrant mean
  Array<std::int32_t> ndsb;  // 4 x 4 x imjm: subpoints per subbox
  Array<float> hssb;         // 4 x 4 x imjm: their height sum, later the subbox mean
};

}  // namespace prep
