// The vector form of the arcsine, lanes::asin_small, for |x| <= 0.5.
#pragma once

#include "prep/util/elementary_core.hpp"
#include "prep/util/lanes.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace prep::lanes {

// asin(s) = s + s u S(u), u = s*s, for s in [0, 0.5]: relative error below
// 1.1e-9 (near-minimax fit of degree 5).
inline constexpr double kAsinS[6] = {
    0.033690847202830119524, 0.01714923835767725319,  0.031100662735494567927,
    0.044599401528512183719, 0.075000945434974234762, 0.16666666337430907054,
};

// asin of a float with |x| <= 0.5 given as a double, in double; for a
// larger |x| the value is of no use (asin32() takes another way there).
template <class D>
[[gnu::always_inline]] inline D asin_small_core(D xd) {
  const D a = magnitude(xd);
  const D u = a * a;
  const D r = a + (a * u) * horner(u, kAsinS);
  return with_sign(r, xd);
}

[[gnu::always_inline]] inline f8 asin_small(f8 x) {
  return narrow(asin_small_core(widen_low(x)), asin_small_core(widen_high(x)));
}
template <int G>
[[gnu::always_inline]] inline Pack<f8, G> asin_small(const Pack<f8, G>& x) {
  return narrow(asin_small_core(widen_low(x)), asin_small_core(widen_high(x)));
}

}  // namespace prep::lanes

#pragma GCC diagnostic pop
