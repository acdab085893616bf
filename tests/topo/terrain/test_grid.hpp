// Small model grids for the terrain generator's unit tests: sets the shared
// records that the geometry reads.
#pragma once

#include <cmath>
#include <cstdint>

#include "prep/topo/geometry.hpp"
#include "prep/util/elementary.hpp"
#include "prep/util/zcommons.hpp"

namespace prep::test {

struct TestGrid {
  std::int32_t im = 5;
  std::int32_t jm = 5;
  float tph0d = 0;  // centre, degrees
  float tlm0d = 0;
  float dlmd = 0.0105f;  // steps chosen so that source cells do not line up with subbox edges
  float dphd = 0.0095f;
  float wbd = 0;  // rotated west and south boundaries, degrees
  float sbd = 0;
};

// A grid centred on its centre point: wbd = -(im-1)*dlmd, sbd = -(jm-1)/2*dphd.
inline TestGrid centred_grid(std::int32_t im, std::int32_t jm, float dlmd, float dphd) {
  TestGrid g;
  g.im = im;
  g.jm = jm;
  g.dlmd = dlmd;
  g.dphd = dphd;
  g.wbd = -(static_cast<float>(im - 1) * dlmd);
  g.sbd = dphd * (static_cast<float>(jm - 1) / -2.0f);
  return g;
}

// The same centred on the grid centre (tph0d, tlm0d).
inline TestGrid rotated_grid(float tph0d, float tlm0d, std::int32_t im, std::int32_t jm, float dlmd,
                             float dphd) {
  TestGrid g = centred_grid(im, jm, dlmd, dphd);
  g.tph0d = tph0d;
  g.tlm0d = tlm0d;
  return g;
}

inline void set_shared_grid(const TestGrid& g) {
  reset_shared_records();
  model_grids.tph0d = g.tph0d;
  model_grids.tlm0d = g.tlm0d;
  model_grids.dlmd = g.dlmd;
  model_grids.dphd = g.dphd;
  model_grids.wbd = g.wbd;
  model_grids.sbd = g.sbd;
  grid_const.im = g.im;
  grid_const.jm = g.jm;
  grid_const.imt = 2 * g.im - 1;
  grid_const.imjm = g.im * g.jm - g.jm / 2;
  grid_const.im1 = g.im - 1;
  grid_const.ctph0 = cos32(g.tph0d * kDtr);
  grid_const.stph0 = sin32(g.tph0d * kDtr);
}

}  // namespace prep::test
