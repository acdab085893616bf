// Subbox height field: the subbox sums become mean heights, and a subbox that
// received no subpoint takes the mean height of all subpoints of its box (0
// for a box without any, which is logged with its position).
#include "prep/topo/terrain/subbox_field.hpp"

#include <cstdint>

#include "prep/util/log.hpp"
#include "prep/util/numeric.hpp"

namespace prep {

void subbox_height_field(BoxSums& sums, Array<float>& glat, Array<float>& glon) {
  Array<float>& hssb = sums.hssb;
  const Array<std::int32_t>& ndsb = sums.ndsb;
  const auto imjm = static_cast<std::int32_t>(hssb.extent3());

  Array<float> hssa(imjm);         // per box: height sum, then mean of all its subpoints
  Array<std::int32_t> ndsa(imjm);  // per box: number of its subpoints

  // Subbox means; the box sum takes each subbox sum before its division, in
  // the order (1,1), (2,1), ..., (4,4).
  for (std::int32_t k = 1; k <= imjm; ++k) {
    for (std::int32_t jssb = 1; jssb <= 4; ++jssb) {
      for (std::int32_t issb = 1; issb <= 4; ++issb) {
        const std::int32_t n = ndsb(issb, jssb, k);
        if (n > 0) {
          hssa(k) = hssa(k) + hssb(issb, jssb, k);
          ndsa(k) = ndsa(k) + n;
          hssb(issb, jssb, k) = hssb(issb, jssb, k) / real(n);
        }
      }
    }
  }

  static const LogLayout kNoHeights("\" We have problems, no heights in k\" I8 2F6.1");
  for (std::int32_t k = 1; k <= imjm; ++k) {
    if (ndsa(k) == 0) {
      log_write(kNoHeights, {k, glat(k), glon(k)});
    } else {
      // Weighted by the subbox counts, not the mean of the subbox means.
      hssa(k) = hssa(k) / real(ndsa(k));
    }
    for (std::int32_t jssb = 1; jssb <= 4; ++jssb) {
      for (std::int32_t issb = 1; issb <= 4; ++issb) {
        if (ndsb(issb, jssb, k) == 0) hssb(issb, jssb, k) = hssa(k);
      }
    }
  }

  glat.release();
  glon.release();
  static const LogLayout kFilled("\" empty subboxes have been filled\"");
  log_write(kFilled);
  hssa.release();
  ndsa.release();
}

}  // namespace prep
