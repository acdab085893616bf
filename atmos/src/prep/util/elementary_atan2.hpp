// The vector form of the two-argument arctangent, lanes::atan2.
#pragma once

#include <limits>

#include "prep/util/elementary_core.hpp"
#include "prep/util/lanes.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace prep::lanes {

// atan(t) = t + t u P(u), u = t*t, for t in [0, 1]: relative error below
// 5e-10 (near-minimax fit of degree 10).
inline constexpr double kAtanP[11] = {
    -0.00093629947194960150069, 0.0062072545337800503903, -0.019261081322765882695,
    0.03832744598306484366,     -0.057607160831281173254, 0.074174969643005105261,
    -0.090367423420707811977,   0.11104706788644219062,   -0.14285317963907303299,
    0.19999990275947271702,     -0.33333333293301173534,
};

inline constexpr double kPi = 3.141592653589793116;
inline constexpr double kHalfPi = 1.5707963267948965580;

// atan2 of two floats given as doubles (exactly), in double.
template <class D>
[[gnu::always_inline]] inline D atan2_core(D yd, D xd) {
  const D ay = magnitude(yd);
  const D ax = magnitude(xd);
  // t = min/max in [0, 1]; 0/0 and inf/inf (which would raise the invalid
  // flag) are taken as 0/1 and 1/1.
  const auto swap = ay > ax;
  D num = select(swap, ax, ay);
  D den = select(swap, ay, ax);
  const auto zero = den == 0.0;
  num = select(zero, D{} + 0.0, num);
  den = select(zero, D{} + 1.0, den);
  const auto infinite = num == std::numeric_limits<double>::infinity();
  num = select(infinite, D{} + 1.0, num);
  den = select(infinite, D{} + 1.0, den);
  const D t = num / den;
  const D u = t * t;
  D r = t + (t * u) * horner(u, kAtanP);
  r = select(swap, kHalfPi - r, r);
  r = select(sign_set(xd), kPi - r, r);
  return with_sign(r, yd);
}

[[gnu::always_inline]] inline f8 atan2(f8 y, f8 x) {
  return narrow(atan2_core(widen_low(y), widen_low(x)), atan2_core(widen_high(y), widen_high(x)));
}
template <int G>
[[gnu::always_inline]] inline Pack<f8, G> atan2(const Pack<f8, G>& y, const Pack<f8, G>& x) {
  return narrow(atan2_core(widen_low(y), widen_low(x)), atan2_core(widen_high(y), widen_high(x)));
}

}  // namespace prep::lanes

#pragma GCC diagnostic pop
