// A small model grid for the roughness tests: the shared records, the
// boundary frame and the arrays the roughness phase reads.
#pragma once

#include <cstdint>

#include "prep/topo/terrain/terrain_types.hpp"
#include "prep/util/array.hpp"
#include "prep/util/zcommons.hpp"

namespace prep::test {

struct RoughnessGrid {
  std::int32_t im = 0, jm = 0, imjm = 0;
  CompactIndex ci;
  Array<float> hssb;          // 4 x 4 x imjm, all `height`
  Array<float> hbm2;          // 1 inside, 0 on the boundary frame
  Array<std::int32_t> isorc;  // 2 everywhere: every box has data
  Array<float> smk;           // 0 everywhere: land

  // First and last compact index of row j.
  std::int32_t row_first(std::int32_t j) const { return im * (j - 1) - (j - 1) / 2 + 1; }
  std::int32_t row_last(std::int32_t j) const { return im * j - j / 2; }

  std::int32_t interior_points() const {
    std::int32_t n = 0;
    for (std::int32_t k = 1; k <= imjm; ++k) n += hbm2(k) != 0.0f;
    return n;
  }
};

// Sets the grid records (rows from rotated latitude `sbd`, steps `dlmd`,
// `dphd` in degrees) and builds the arrays.
inline RoughnessGrid make_roughness_grid(std::int32_t im, std::int32_t jm, float sbd = 0.0f,
                                         float dlmd = 0.1f, float dphd = 0.1f,
                                         float height = 0.0f) {
  reset_shared_records();
  grid_const.im = im;
  grid_const.jm = jm;
  grid_const.imt = 2 * im - 1;
  grid_const.imjm = im * jm - jm / 2;
  model_grids.sbd = sbd;
  model_grids.dlmd = dlmd;
  model_grids.dphd = dphd;

  RoughnessGrid g;
  g.im = im;
  g.jm = jm;
  g.imjm = grid_const.imjm;
  g.ci = CompactIndex::make(im, g.imjm);
  g.hssb.acquire(4, 4, g.imjm);
  g.hssb.fill(height);
  g.hbm2.acquire(g.imjm);
  for (std::int32_t j = 3; j <= jm - 2; ++j) {
    for (std::int32_t k = g.row_first(j) + 1; k <= g.row_last(j) - 1; ++k) g.hbm2(k) = 1.0f;
  }
  g.isorc.acquire(g.imjm);
  g.isorc.fill(2);
  g.smk.acquire(g.imjm);
  return g;
}

}  // namespace prep::test
