// Rotated-grid geometry. Every real is a 32-bit float and every formula keeps
// its grouping: the results feed bit-compared result files, and reordering a
// sum or fusing a product changes bits.
#include "prep/topo/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "prep/topo/pqk_place.hpp"
#include "prep/util/array.hpp"
#include "prep/util/elementary.hpp"
#include "prep/util/numeric.hpp"
#include "prep/util/zcommons.hpp"

namespace prep {
namespace {

// Element k of a compact array, or NaN when k lies outside 1..imjm (a grid
// without H points, or im larger than imjm): no value exists there.
float element_or_nan(const Array<float>& a, std::int64_t k) {
  if (k < 1 || static_cast<std::size_t>(k) > a.size())
    return std::numeric_limits<float>::quiet_NaN();
  return a(k);
}

}  // namespace

GridPlacement shared_grid_placement() {
  const ModelGrids& m = model_grids;
  return {m.tph0d, m.tlm0d, m.wbd, m.sbd, m.dlmd, m.dphd, grid_const.im, grid_const.jm};
}

void hpoint_geography(const GridPlacement& g, float dtr, PointSet set, CoslamLimit limit,
                      std::span<float> lat, std::span<float> wlon) {
  const float tph0 = g.tph0d * dtr;
  const float wb = g.wbd * dtr;
  const float sb = g.sbd * dtr;
  const float dlm = g.dlmd * dtr;
  const float dph = g.dphd * dtr;
  const float tdlm = dlm + dlm;
  const float tlm0 = g.tlm0d * dtr;
  const float ctph0 = cos32(tph0);
  const float stph0 = sin32(tph0);
  const float ttph0 = tan32(tph0);

  // Points are written in order; a span shorter than the point set stops the
  // computation at its end.
  const std::size_t n = std::min(lat.size(), wlon.size());
  std::size_t at = 0;

  // tph and tlm are running sums, rows over the grid and points along a row,
  // so every point carries the rounding of the points before it.
  float tph = sb - dph;
  for (std::int32_t j = 1; j <= g.jm && at < n; ++j) {
    const bool odd_row = j % 2 != 0;
    const std::int32_t m = odd_row ? 0 : 1;
    float tlm = (wb - tdlm) + dlm * real(m);
    tph = tph + dph;
    const float stph = sin32(tph);
    const float ctph = cos32(tph);
    const std::int32_t points = set == PointSet::full || odd_row ? g.im : wrap_sub(g.im, 1);
    for (std::int32_t i = 1; i <= points && at < n; ++i, ++at) {
      tlm = tlm + tdlm;
      const float costlm = cos32(tlm);
      const float sinphi = costlm * (ctph * stph0) + stph * ctph0;
      const float aph = asin32(sinphi);
      float coslam = (costlm * ctph) / (ctph0 * cos32(aph)) - ttph0 * tan32(aph);
      if (limit == CoslamLimit::above_one) {
        if (coslam > 1.0f) coslam = 1.0f;
      } else if (!(coslam <= 1.0f)) {
        coslam = 1.0f;  // NaN too
      }
      const float fact = tlm > 0.0f ? -1.0f : 1.0f;
      lat[at] = aph;
      wlon[at] = fact * acos32(coslam) - tlm0;
    }
  }
}

void geography_degrees_east(float dtr, std::span<float> lat, std::span<float> lon) {
  for (float& v : lat) v = v / dtr;
  for (float& v : lon) v = -(v / dtr);
}

void corners(std::int32_t im, std::int32_t jm, std::int32_t imjm, float tph0d, float tlm0d,
             float dlmd, float dphd, float& minlat, float& wlon, float& maxlat, float& elon) {
  const float dtr = kDtrPi;
  // The window is computed from the arguments alone, boundaries included;
  // they equal the values the configuration reader derives.
  const float wbd = -((real(im) - 1.0f) * dlmd);
  const float sbd = dphd * ((real(jm) - 1.0f) / -2.0f);
  const GridPlacement g{tph0d, tlm0d, wbd, sbd, dlmd, dphd, im, jm};

  // Two row-sized integer work arrays belong to this step's memory; nothing
  // reads them, but a request that cannot be met ends the run here.
  Array<std::int32_t> row_work1(jm);
  Array<std::int32_t> row_work2(jm);
  Array<float> glat(imjm);
  Array<float> glon(imjm);
  hpoint_geography(g, dtr, PointSet::compact, CoslamLimit::above_one, glat.span(), glon.span());

  for (std::size_t k = 0; k < glat.size(); ++k) {
    glat.data()[k] = glat.data()[k] / dtr;
    float w = glon.data()[k] / dtr;  // degrees west
    if (w < 0.0f) w = w + 360.0f;
    if (w > 360.0f) w = w - 360.0f;
    // Degrees east in (-180, 180]: exactly 180 west stays 180 (east), and a
    // NaN from a pole point stays NaN.
    float e = w;
    if (w < 180.0f) {
      e = -w;
    } else if (w > 180.0f) {
      e = 360.0f - w;
    }
    glon.data()[k] = e;
  }

  maxlat = -999.0f;
  minlat = 99.0f;
  for (std::size_t k = 0; k < glat.size(); ++k) {
    const float v = glat.data()[k];
    if (v > maxlat) maxlat = v;
    if (v < minlat) minlat = v;
  }

  // The poleward edge spans the most longitude. For tph0d >= 0 the window
  // takes H points imjm-im+1 and imjm: the ends of row jm when jm is odd (with
  // jm even the first is the last point of row jm-1). Otherwise the ends of
  // row 1.
  if (tph0d >= 0.0f) {
    wlon = element_or_nan(glon, std::int64_t{imjm} - im + 1);
    elon = element_or_nan(glon, imjm);
  } else {
    wlon = element_or_nan(glon, 1);
    elon = element_or_nan(glon, im);
  }
  // Keep wlon < elon for a window across the 180-degree meridian.
  if (tlm0d < 0.0f && wlon > 0.0f) wlon = wlon - 360.0f;
  if (tlm0d > 0.0f && elon < 0.0f) elon = elon + 360.0f;

  row_work1.release();
  row_work2.release();
  glat.release();
  glon.release();
}

void pqk_new(float& alm, float& aph, bool& inside, float& p, float& q, std::int32_t& k) {
  // The set-up is formed afresh from the shared records on every call, and
  // the centre latitude's cosine and sine are stored back each time.
  const PqkSetup s = pqk_setup(model_grids, grid_const);
  grid_const.stph0 = s.stph0;
  grid_const.ctph0 = s.ctph0;
  pqk_place(s, alm, aph, inside, p, q, k);
}

}  // namespace prep
