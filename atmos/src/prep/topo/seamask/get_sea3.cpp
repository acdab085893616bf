/*
 * Builds the land-sea mask on the model grid by classifying each interior point against a window
 * of 1-degree tile data. Control file, point geography, window bounds and tile contents are worked
 * out in that order, since each window step needs the results before it. The finished mask is then
 * counted and logged as a coarse map.
 */
#include "prep/topo/seamask/get_sea3.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "prep/topo/geometry.hpp"
#include "prep/topo/layout.hpp"
#include "prep/topo/seamask/classify.hpp"
#include "prep/topo/seamask/mosaic.hpp"
#include "prep/util/elementary.hpp"
#include "prep/util/log.hpp"
#include "prep/util/zcommons.hpp"

namespace prep {

void log_mask_map(std::span<const float> map, std::int32_t im, std::int32_t jm) {
  const std::int32_t s = im / 30;
  const std::int32_t t = jm / 40;
  // A step of 0 would keep the loops below from ever advancing.
  if (s == 0 || t == 0) return;
  static const LogLayout kRow("71F2.0");
  Array<float> row(im);
  for (std::int32_t j = jm - 1; j >= 1; j -= t) {
    std::int32_t n = 0;
    // At most 59 columns result (im = 59 gives s = 1, im = 60 gives s = 2 and 30 columns), so a
    // row fits the 71 fields.
    for (std::int32_t i = 1; i <= im; i += s) {
      row(++n) = map[static_cast<std::size_t>(i - 1) +
                     static_cast<std::size_t>(im) * static_cast<std::size_t>(j - 1)];
    }
    log_write(kRow, std::span<const float>(row.data(), static_cast<std::size_t>(n)));
  }
}

// Expects `isea` already acquired; in mainprog, box_height_loop does that for smk.
void get_sea3(Array<float>& isea) {
  const MaskControl control = read_mask_control();

  const ModelGrids& m = model_grids;
  const std::int32_t im = grid_const.im;
  const std::int32_t jm = grid_const.jm;
  const std::int32_t imjm = grid_const.imjm;
  log_print({"im,jm,wbd,sbd,tph0d,dtr ", im, jm, m.wbd, m.sbd, m.tph0d, kDtrPi});

  // These shared values outlive the call and replace the ones store_centre_latitude computed with
  // kDtr.
  grid_const.ctph0 = cos32(m.tph0d * kDtrPi);
  grid_const.stph0 = sin32(m.tph0d * kDtrPi);
  Array<float> glatr(im, jm);
  Array<float> glonr(im, jm);
  hpoint_geography(shared_grid_placement(), kDtrPi, PointSet::full, CoslamLimit::above_one_or_nan,
                   glatr.span(), glonr.span());

  Array<std::int32_t> land2d;
  const MaskWindow window = mask_window(control, glatr, glonr, land2d);
  log_tile_list(control, window);
  const std::array<std::int32_t, 200> gds = mask_grid_description(control, window);
  fill_mask_window(control, window, land2d);

  // Points outside the range classified below keep this water value.
  for (std::int32_t k = 1; k <= imjm; ++k) isea(k) = 1.0f;

  // The interior range, whatever sigma says.
  const std::int32_t khl22 = 2 * im + 1;
  // With im = 5, rows 1 and 2 hold 5 + 4 points, so khl22 = 11 is the second point of row 3.
  const std::int32_t khh22 = imjm - 2 * im;
  log_print({"loop K from ", khl22, khh22});
  const ClassifyParams params{MaskSource::tile_mosaic, window.ilimit, window.jlimit, gds,
                              surface.fraclk,          khl22};
  classify_range<std::int32_t>(params, land2d.span(), window.ilim, window.jlim, glatr, glonr, khh22,
                               isea);

  std::int32_t icount = 0;
  for (std::int32_t k = 1; k <= imjm; ++k) {
    if (isea(k) == 1.0f) icount = icount + 1;
  }
  log_print({"have ", icount, " sea points out of ", imjm, "points total"});

  Array<float> map(im, jm);
  // log_mask_map needs a full im x jm array, because compact rows differ in length.
  conh12(isea.span(), imjm, 1, map.span(), im, jm);
  log_print({"sea within sea30 subroutine"});
  log_mask_map(map.span(), im, jm);

  land2d.release();
  glatr.release();
  glonr.release();
  map.release();
}

}  // namespace prep
