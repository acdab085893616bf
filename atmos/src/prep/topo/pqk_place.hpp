// The box placement of pqk_new split into its set-up, which depends on the
// grid only, and the placement of one point. A caller that places many points
// forms the set-up once; the bits of every result are those of pqk_new.
#pragma once

#include <cmath>
#include <cstdint>

#include "prep/topo/geometry.hpp"
#include "prep/util/elementary.hpp"
#include "prep/util/numeric.hpp"
#include "prep/util/zcommons.hpp"

namespace prep {

// Values of the box placement that depend only on the grid, in radians.
struct PqkSetup {
  float tlm0;          // centre longitude
  float stph0, ctph0;  // sine and cosine of the centre latitude
  float wb, sb;        // rotated longitude and latitude of H point 1
  float rdlm, rdph;    // reciprocal half-steps
  float almwb, almeb;  // west and east edges of the rectangle of all boxes
  float aphsb, aphnb;  // south and north edges
  std::int32_t im, jm, im1, imt;
};

inline PqkSetup pqk_setup(const ModelGrids& m, const GridConst& g) {
  const float dtr = kDtr;
  PqkSetup s{};
  s.tlm0 = m.tlm0d * dtr;
  const float tph0 = m.tph0d * dtr;
  const float dlm = m.dlmd * dtr;
  const float dph = m.dphd * dtr;
  s.wb = m.wbd * dtr;
  s.sb = m.sbd * dtr;
  s.rdlm = 1.0f / dlm;
  s.rdph = 1.0f / dph;
  s.almwb = s.wb - dlm;
  s.aphsb = s.sb - dph;
  s.almeb = dlm * real(wrap_mul(2, g.im)) + s.almwb;
  s.aphnb = dph * real(wrap_add(g.jm, 1)) + s.aphsb;
  s.stph0 = sin32(tph0);
  s.ctph0 = cos32(tph0);
  s.im = g.im;
  s.jm = g.jm;
  s.im1 = g.im1;
  s.imt = g.imt;
  return s;
}

// The box of a point already rotated into the grid (alm, aph: rotated
// longitude and latitude, radians): `inside`, and when it is true the
// compact index k and the position (p, q) in the box.
inline void pqk_box(const PqkSetup& s, float alm, float aph, bool& inside, float& p, float& q,
                    std::int32_t& k) {
  inside = false;
  if (alm < s.almwb || alm > s.almeb || aph < s.aphsb || aph > s.aphnb) return;

  // (x2, y2): position on the diagonal frame whose unit squares are the boxes;
  // x2 grows to the north-east, y2 to the north-west.
  const float x1 = (alm - s.wb) * s.rdlm;
  const float y1 = (aph - s.sb) * s.rdph + 1.0f;
  const float x2 = (y1 + x1) * 0.5f;
  const float y2 = (y1 - x1) * 0.5f + real(s.im1);
  const std::int32_t i2 = trunc_i32(x2);
  const std::int32_t j2 = trunc_i32(y2);
  p = x2 - real(i2);
  q = y2 - real(j2);

  // Back to the H point's half-step column i3 and row j3 (i3 + j3 even). The
  // arithmetic wraps so that a point far off a nonsensical grid stays defined.
  const std::int32_t jr = wrap_sub(j2, s.im1);
  const std::int32_t i3 = wrap_sub(i2, jr);
  const std::int32_t j3 = wrap_add(i2, jr);
  k = wrap_sub(wrap_add(wrap_add(i3, 2) / 2, wrap_mul(s.im, j3)), j3 / 2);

  // Truncation takes x2 or y2 in (-1, 0) to 0; the sign tests on p and q
  // reject those points.
  inside = i3 >= 0 && i3 < s.imt && j3 >= 0 && j3 < s.jm && p >= 0.0f && q >= 0.0f;
}

// Rotates the geographic point (alm, aph) into the grid and finds its box.
inline void pqk_place(const PqkSetup& s, float& alm, float& aph, bool& inside, float& p, float& q,
                      std::int32_t& k) {
  const float rlm = alm - s.tlm0;
  const float sinaph = sin32(aph);
  const float cosaph = cos32(aph);
  const float cc = cosaph * cos32(rlm);
  const float anum = cosaph * sin32(rlm);
  const float denom = sinaph * s.stph0 + cc * s.ctph0;
  alm = atan2_32(anum, denom);
  aph = asin32(sinaph * s.ctph0 - s.stph0 * cc);
  pqk_box(s, alm, aph, inside, p, q, k);
}

}  // namespace prep
