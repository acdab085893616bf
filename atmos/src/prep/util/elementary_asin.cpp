// Arcsine and arccosine of 32-bit reals.
// PLACEHOLDER: to be replaced by the correctly rounded forms.
#include <cmath>

#include "prep/util/elementary.hpp"

namespace prep {

float asin32(float x) {
  if (!(std::fabs(x) > 0.5f)) return static_cast<float>(lanes::asin_small_core<double>(x));
  // asin(a) = pi/2 - 2 asin(s), s = sqrt((1 - a)/2) <= 0.5.
  const double xd = x;
  const double a = std::fabs(xd);
  const double z = (1.0 - a) * 0.5;
  const double s = std::sqrt(z);
  const double r = lanes::kHalfPi - 2.0 * (s + (s * z) * lanes::horner(z, lanes::kAsinS));
  return static_cast<float>(std::copysign(r, xd));
}

float acos32(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }

}  // namespace prep
