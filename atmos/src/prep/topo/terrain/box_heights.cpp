// Box heights: the geographic position of every H point, the silhouette
// height of every box, the mean box height, and the valley test that puts the
// mean box height in place of the silhouette height at land points in valleys.
//
// Quadrant index m of hsb and ndb: 1 east, 2 west, 3 north, 4 south.
#include "prep/topo/terrain/box_heights.hpp"

#include <algorithm>
#include <cstdint>

#include "prep/topo/geometry.hpp"
#include "prep/util/log.hpp"
#include "prep/util/numeric.hpp"
#include "prep/util/zcommons.hpp"

namespace prep {

void generator_geography(Array<float>& glat, Array<float>& glon) {
  const std::int32_t imjm = grid_const.imjm;
  glat.acquire(imjm);
  glon.acquire(imjm);
  // The geography yields radians, the longitude counted positive west.
  hpoint_geography(shared_grid_placement(), kDtr, PointSet::compact, CoslamLimit::above_one_or_nan,
                   glat.span(), glon.span());
  for (std::int32_t k = 1; k <= imjm; ++k) {
    glat(k) = glat(k) / kDtr;
    glon(k) = -(glon(k) / kDtr);  // degrees east, not wrapped
  }
}

void box_height_loop(const BoxSums& sums, const Array<float>& hbm2, const CompactIndex& ci,
                     bool sigma, Array<float>& hgtk, Array<float>& smk) {
  const std::int32_t imjm = ci.khh00;
  hgtk.acquire(imjm);
  smk.acquire(imjm);

  const std::int32_t kstart = sigma ? 1 : ci.khl22;
  const std::int32_t kend = sigma ? imjm : ci.khh22;
  log_print({"looping on 109 from  ", kstart, " to ", kend});

  const Array<float>& hsb = sums.hsb;
  const Array<std::int32_t>& ndb = sums.ndb;
  for (std::int32_t k = kstart; k <= kend; ++k) {
    // Quadrant pairs: east-south, west-north, south-north, east-west.
    const float hs[4] = {std::max(hsb(k, 1), hsb(k, 4)), std::max(hsb(k, 2), hsb(k, 3)),
                         std::max(hsb(k, 4), hsb(k, 3)), std::max(hsb(k, 1), hsb(k, 2))};
    const std::int32_t ndpsb[4] = {ndb(k, 1) + ndb(k, 4), ndb(k, 2) + ndb(k, 3),
                                   ndb(k, 4) + ndb(k, 3), ndb(k, 1) + ndb(k, 2)};
    std::int32_t nphd = 0;
    for (const std::int32_t n : ndpsb) {
      if (n != 0) ++nphd;
    }
    if (nphd == 0) continue;
    // All four pairs are summed; a pair without subpoints adds 0.
    const float shs = ((hs[0] + hs[1]) + hs[2]) + hs[3];
    float h = shs / real(nphd);
    if (!sigma) h = h * hbm2(k);  // 0 at the boundary-frame points of the range
    hgtk(k) = h;
  }
}

void mean_box_height(BoxSums& sums, Array<float>& agtk) {
  const auto imjm = static_cast<std::int32_t>(sums.ndb.extent1());
  agtk.acquire(imjm);
  const Array<float>& hsb = sums.hsb;
  const Array<std::int32_t>& ndb = sums.ndb;
  for (std::int32_t k = 1; k <= imjm; ++k) {
    std::int32_t nsbhd = 0;
    for (std::int32_t m = 1; m <= 4; ++m) {
      if (ndb(k, m) != 0) ++nsbhd;
    }
    if (nsbhd == 0) continue;
    // (south + north) + (east + west); empty quadrants hold 0.
    agtk(k) = ((hsb(k, 4) + hsb(k, 3)) + (hsb(k, 1) + hsb(k, 2))) / real(nsbhd);
  }
  sums.hsb.release();
  sums.ndb.release();
}

void valley_test(const Array<float>& agtk, const Array<float>& smk, const CompactIndex& ci,
                 Array<float>& hgtk) {
  const std::int32_t kne = ci.kne;
  const std::int32_t knw = ci.knw;
  const std::int32_t kse = ci.kse;
  const std::int32_t ksw = ci.ksw;
  const std::int32_t ninc = ci.ninc;
  const auto a = [&agtk](std::int32_t i) { return agtk(i); };
  // Land is 0.5 or less; water (and anything that is not a number) is skipped.
  const auto land = [&smk](std::int32_t k) { return smk(k) <= 0.5f; };

  // Pass 1: the weighted Laplacian of the mean box heights, weight 2 for the
  // diagonal (nearest) neighbours and 1 for the axis neighbours.
  for (std::int32_t k = ci.khl22; k <= ci.khh22; ++k) {
    if (!land(k)) continue;
    const float d = (a(k + kse) + a(k + ksw)) + (a(k + knw) + a(k + kne));
    const float alah =
        ((2.0f * d + (a(k - ninc) + a(k - 1))) + (a(k + ninc) + a(k + 1))) - 12.0f * a(k);
    if (alah >= 0.0f) hgtk(k) = a(k);
  }

  // Pass 2: troughs along the four lines through the point. A side sum and a
  // line sum are each x + (y + z); both sides must be strictly higher.
  for (std::int32_t k = ci.khl22; k <= ci.khh22; ++k) {
    if (!land(k)) continue;
    const float ak = a(k);
    if (ak > a(k + kne) && ak > a(k + knw) && ak > a(k + ksw) && ak > a(k + kse)) continue;
    if (ak > a(k + 1) && ak > a(k + ninc) && ak > a(k - 1) && ak > a(k - ninc)) continue;

    const auto trough = [](float line, float side1, float side2) {
      return side1 > line && side2 > line;
    };
    // West-east.
    const float sumtx = a(k + 1) + (ak + a(k - 1));
    if (trough(sumtx, a(k + kse) + (a(k + ksw) + a(k - ninc)),
               a(k + kne) + (a(k + knw) + a(k + ninc)))) {
      hgtk(k) = ak;
    }
    // South-west to north-east.
    const float sumtxp = a(k + kne) + (ak + a(k + ksw));
    if (trough(sumtxp, a(k + 1) + (a(k + kse) + a(k - ninc)),
               a(k + ninc) + (a(k + knw) + a(k - 1)))) {
      hgtk(k) = ak;
    }
    // South-north.
    const float sumty = a(k + ninc) + (ak + a(k - ninc));
    if (trough(sumty, a(k + kne) + (a(k + kse) + a(k + 1)), a(k + knw) + (a(k + ksw) + a(k - 1)))) {
      hgtk(k) = ak;
    }
    // South-east to north-west.
    const float sumtyp = a(k + knw) + (ak + a(k + kse));
    if (trough(sumtyp, a(k + ninc) + (a(k + kne) + a(k + 1)),
               a(k - 1) + (a(k + ksw) + a(k - ninc)))) {
      hgtk(k) = ak;
    }
  }

  static const LogLayout kDone("\" silhouette/mean topography is done\"");
  log_write(kDone);
}

}  // namespace prep
