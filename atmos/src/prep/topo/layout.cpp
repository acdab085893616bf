#include "prep/topo/layout.hpp"

#include <cmath>
#include <cstddef>

#include "prep/util/log.hpp"
#include "prep/util/numeric.hpp"

namespace prep {

void conh12(std::span<const float> h1, std::int32_t imjm, std::int32_t lm, std::span<float> h2,
            std::int32_t im, std::int32_t jm) {
  const std::size_t row = static_cast<std::size_t>(im);
  const std::size_t layer = row * static_cast<std::size_t>(jm);
  for (std::int32_t l = 0; l < lm; ++l) {
    const float* from = h1.data() + static_cast<std::size_t>(l) * static_cast<std::size_t>(imjm);
    float* to = h2.data() + static_cast<std::size_t>(l) * layer;
    std::size_t n = 0;
    for (std::int32_t j = 1; j <= jm; ++j) {
      const std::int32_t columns = j % 2 == 1 ? im : im - 1;
      float* out = to + static_cast<std::size_t>(j - 1) * row;
      for (std::int32_t i = 0; i < columns; ++i) out[i] = from[n++];
    }
    // Even rows hold one H point fewer; their last column repeats the one
    // before it. Row jm is left alone when jm is even.
    for (std::int32_t j = 2; im >= 2 && j <= jm - 1; j += 2) {
      float* out = to + static_cast<std::size_t>(j - 1) * row;
      out[im - 1] = out[im - 2];
    }
  }
}

void ced_ij(float rlat, float rlon, float& xpts, float& ypts, std::span<const std::int32_t> kgds) {
  const std::int32_t im = kgds[1];
  const std::int32_t jm = kgds[2];
  const float rlat1 = real(kgds[3]) * 0.001f;
  const float rlon1 = real(kgds[4]) * 0.001f;
  const float rlat2 = real(kgds[6]) * 0.001f;
  const float rlon2 = real(kgds[7]) * 0.001f;
  const std::int32_t iscan = (kgds[10] / 128) % 2;
  const float hi = iscan == 1 ? -1.0f : 1.0f;

  // Column spacing from the width between the first and the last column, in
  // the scanning direction. The remainder turns a negative width (a grid that
  // crosses the 180-degree meridian) into its eastward extent; the -1 and +1
  // around it exist only to map a width of 0, a grid whose columns close the
  // circle, to 360 degrees. For a width strictly between 0 and 1 they would add
  // a whole circle instead, so a grid narrower than one degree takes its width
  // as it is.
  const float width = hi * (rlon2 - rlon1);
  float dlon;
  if (width > 0.0f && width < 1.0f) {
    dlon = (hi * width) / real(wrap_sub(im, 1));
  } else {
    dlon = hi * (std::fmod(width - 1.0f + 3600.0f, 360.0f) + 1.0f) / real(wrap_sub(im, 1));
  }
  const float dlat = (rlat2 - rlat1) / real(wrap_sub(jm, 1));

  const float xmin = 0.0f;
  const float ymin = 0.0f;
  const float ymax = real(wrap_add(jm, 1));
  float xmax = real(wrap_add(im, 1));
  // A grid whose columns close the circle accepts one more column. Quotients
  // beyond the int32 range cannot equal im and are not rounded (that would
  // raise the invalid flag).
  const float circle = 360.0f / std::fabs(dlon);
  if (circle < 2147483648.0f && im == std::lround(circle)) xmax = real(wrap_add(im, 2));

  if (std::fabs(rlon) <= 360.0f && std::fabs(rlat) <= 90.0f) {
    xpts = (hi * std::fmod(hi * (rlon - rlon1) + 3600.0f, 360.0f)) / dlon + 1.0f;
    ypts = (rlat - rlat1) / dlat + 1.0f;
    // The global 4- and 8-minute data sets: a column past the last wraps
    // across the 180-degree meridian to the first ones.
    if (xmax == 5401.0f || xmax == 2701.0f) {
      if (xpts > xmax) {
        xpts = xpts - xmax;
        log_print({"xpts now: ", xpts});
      }
      if (xpts < xmin) {
        xpts = xmax + xpts;
        log_print({"xpts now: ", xpts});
      }
    }
    if (xmin <= xpts && xpts <= xmax && ymin <= ypts && ypts <= ymax) return;
  }
  xpts = kCedFill;
  ypts = kCedFill;
}

}  // namespace prep
