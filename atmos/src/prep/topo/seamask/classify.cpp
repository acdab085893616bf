#include "prep/topo/seamask/classify.hpp"

#include <cstddef>
#include <type_traits>

#include "prep/topo/layout.hpp"
#include "prep/util/log.hpp"
#include "prep/util/numeric.hpp"
#include "prep/util/zcommons.hpp"

namespace prep {
namespace {

// Element (i, j) of a data array of nx columns, first index fastest; the
// caller has checked that (i, j) lies in the array.
template <class T>
T data_at(std::span<const T> data, std::int32_t nx, std::int32_t i, std::int32_t j) {
  const std::size_t at = static_cast<std::size_t>(i - 1) +
                         static_cast<std::size_t>(nx) * static_cast<std::size_t>(j - 1);
  return data[at];
}

// Data values enter the land fraction as 32-bit reals; integer mask values
// are converted one by one before they are added.
inline float as_real(float v) {
  return v;
}
inline float as_real(std::int32_t v) {
  return real(v);
}

// Land fraction of the averaging block around (ii, ji), rows south to north
// in index order, columns west to east. `icount` receives the number of
// data points summed. Values other than 0 and 1 count as they are.
template <class T>
float block_fraction(std::span<const T> data, std::int32_t nx, std::int32_t ii, std::int32_t ji,
                     std::int32_t ilimit, std::int32_t jlimit, std::int32_t& icount) {
  float sum = 0.0f;
  icount = 0;
  for (std::int32_t jjj = ji - jlimit; jjj <= ji + jlimit; ++jjj) {
    for (std::int32_t iii = ii - ilimit; iii <= ii + ilimit; ++iii) {
      sum = sum + as_real(data_at(data, nx, iii, jjj));
      icount = icount + 1;
    }
  }
  return sum / real(icount);
}

}  // namespace

std::int32_t nearest_index(float x) {
  return trunc_i32(x + 0.5f);
}

template <class T>
float classify_point(const ClassifyParams& p, std::span<const T> data, std::int32_t nx,
                     std::int32_t ny, std::int32_t k, float glatd, float glond) {
  static_assert(std::is_same_v<T, float> || std::is_same_v<T, std::int32_t>);
  const bool tiles = p.source == MaskSource::tile_mosaic;

  float x = 0.0f, y = 0.0f;
  ced_ij(glatd, glond, x, y, p.gds);
  const std::int32_t ii = nearest_index(x);
  const std::int32_t ji = nearest_index(y);

  // A block half-width out of the integer range (a step of 1e30 degrees on a
  // grid of one column) converts to INT32_MIN; the differences wrap, so that
  // such a block never fits.
  if (p.ilimit < ii && ii <= wrap_sub(nx, p.ilimit) && p.jlimit < ji &&
      ji <= wrap_sub(ny, p.jlimit)) {
    std::int32_t icount = 0;
    const float frac = block_fraction(data, nx, ii, ji, p.ilimit, p.jlimit, icount);
    if (tiles) {
      if (k == p.khl22) {
        log_print({"based this point on ", icount, "30 s data points"});
        log_print({"sea mask fraction (lower=fewer lakes) = ", p.fraclk});
      }
      if (frac > 0.0f && frac < 1.0f) log_print({"K, fraction = ", k, frac});
    }
    // A fraction equal to the threshold, or NaN, is water.
    return frac > p.fraclk ? 0.0f : 1.0f;
  }

  // Nearest-point rule. A nearest position outside the data array (a column
  // or row of 0 or one past the last, or -998 from the fill value of ced_ij)
  // has no value to read: the point stays water without a bad-value line.
  if (tiles) {
    log_print({"too close to the boundary...use n.n. ", k});
  } else {
    log_print({"too close to boundary...just use n.n."});
  }
  if (ii < 1 || ii > nx || ji < 1 || ji > ny) return 1.0f;
  const T v = data_at(data, nx, ii, ji);
  if (v == T(1)) return 0.0f;
  if (v == T(0)) return 1.0f;  // -0.0 compares equal to 0.0: water
  // The value is written in the data's own type: an integer for the tiles.
  if (tiles) {
    log_print({"bad land2d values!!!! ", ii, ji, v});
  } else {
    log_print({"bad seabyte value!!!!! ", ii, ji, v});
  }
  return 1.0f;
}

template <class T>
void classify_range(const ClassifyParams& p, std::span<const T> data, std::int32_t nx,
                    std::int32_t ny, const Array<float>& glatr, const Array<float>& glonr,
                    std::int32_t khh22, Array<float>& isea) {
  const std::int32_t im = grid_const.im;
  for (std::int32_t k = p.khl22; k <= khh22; ++k) {
    grid_const.imt = 2 * im - 1;
    std::int32_t i = 0, j = 0;
    hpoint_position(k, im, grid_const.imt, i, j);
    float glatd = 0.0f, glond = 0.0f;
    position_degrees(glatr(i, j), glonr(i, j), glatd, glond);
    isea(k) = classify_point<T>(p, data, nx, ny, k, glatd, glond);
  }
}

template void classify_range<float>(const ClassifyParams&, std::span<const float>, std::int32_t,
                                    std::int32_t, const Array<float>&, const Array<float>&,
                                    std::int32_t, Array<float>&);
template void classify_range<std::int32_t>(const ClassifyParams&, std::span<const std::int32_t>,
                                           std::int32_t, std::int32_t, const Array<float>&,
                                           const Array<float>&, std::int32_t, Array<float>&);

template float classify_point<float>(const ClassifyParams&, std::span<const float>, std::int32_t,
                                     std::int32_t, std::int32_t, float, float);
template float classify_point<std::int32_t>(const ClassifyParams&, std::span<const std::int32_t>,
                                            std::int32_t, std::int32_t, std::int32_t, float, float);

void hpoint_position(std::int32_t k, std::int32_t im, std::int32_t imt, std::int32_t& i,
                     std::int32_t& j) {
  const std::int32_t jx = (k - 1) / imt + 1;   // pair of rows: an odd row and the even row above
  const std::int32_t ix = k - imt * (jx - 1);  // place within the pair
  if (ix <= im) {
    i = ix;
    j = 2 * jx - 1;
  } else {
    i = ix - im;
    j = 2 * jx;
  }
}

void position_degrees(float glatr, float glonr, float& glatd, float& glond) {
  glatd = glatr * 57.29578f;
  glond = 57.29578f * glonr;  // degrees positive west
  if (glond < 0.0f) glond = glond + 360.0f;
  glond = 360.0f - glond;  // degrees east in (0, 360]: 0 becomes 360
}

}  // namespace prep
