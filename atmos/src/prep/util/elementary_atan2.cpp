// Two-argument arctangent of 32-bit reals, correctly rounded.
//
// The evaluation in double (elementary_atan2.hpp) is within 2^-51 of the
// exact value; where the rounding test leaves the float in doubt, the
// accurate path below settles it in double-double arithmetic, within about
// 2^-100.
#include <cmath>
#include <limits>

#include "prep/util/elementary.hpp"
#include "prep/util/elementary_core.hpp"

namespace prep {
namespace {

using elementary::DD;

// (-1)^k / (2k + 1) for k = 1 .. 18 as double-doubles, rounded from
// 256-bit values: the coefficients of atan(s) = s + s u Q(u), u = s^2,
// Q(u) = sum of c_k u^(k-1). For |s| <= 0.1584 (u <= 0.02510 < 2^-5.31) the
// series after these terms, alternating with falling terms, is below
// u^19/39 < 2^-106 relative to atan(s).
constexpr DD kAtanSeries[18] = {
    {-0x1.5555555555555p-2, -0x1.5555555555555p-56}, {0x1.999999999999ap-3, -0x1.999999999999ap-57},
    {-0x1.2492492492492p-3, -0x1.2492492492492p-57}, {0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58},
    {-0x1.745d1745d1746p-4, 0x1.745d1745d1746p-59},  {0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58},
    {-0x1.1111111111111p-4, -0x1.1111111111111p-60}, {0x1.e1e1e1e1e1e1ep-5, 0x1.e1e1e1e1e1e1ep-61},
    {-0x1.af286bca1af28p-5, -0x1.af286bca1af28p-59}, {0x1.8618618618618p-5, 0x1.8618618618618p-59},
    {-0x1.642c8590b2164p-5, -0x1.642c8590b2164p-60}, {0x1.47ae147ae147bp-5, -0x1.eb851eb851eb8p-61},
    {-0x1.2f684bda12f68p-5, -0x1.2f684bda12f68p-59}, {0x1.1a7b9611a7b96p-5, 0x1.1a7b9611a7b96p-61},
    {-0x1.0842108421084p-5, -0x1.0842108421084p-60}, {0x1.f07c1f07c1f08p-6, -0x1.f07c1f07c1f08p-61},
    {-0x1.d41d41d41d41dp-6, -0x1.0750750750750p-60}, {0x1.bacf914c1bad0p-6, -0x1.bacf914c1bad0p-60},
};

// The correctly rounded floats of pi/4, pi/2, 3 pi/4 and pi, the values
// at zeros and infinities.
constexpr float kQuarterPiF = 0x1.921fb6p-1f;
constexpr float kHalfPiF = 0x1.921fb6p+0f;
constexpr float kThreeQuarterPiF = 0x1.2d97c8p+1f;
constexpr float kPiF = 0x1.921fb6p+1f;

// atan(s) for |s| <= 0.1584 by the series above, Horner's rule in
// double-double. Each step has a relative error of a few 2^-104, and s u Q
// is below 0.0084 |s|, so its errors weigh little: the result is within
// 2^-102 of atan(s) with the truncation. s may be as small as 2^-277: u Q,
// s u Q and their low parts stay above 2^-940, in the normal range.
DD atan_series(DD s) {
  const DD u = elementary::dd_mul(s, s);
  DD q = kAtanSeries[17];
  for (int k = 16; k >= 0; --k) q = elementary::dd_add(elementary::dd_mul(q, u), kAtanSeries[k]);
  return elementary::dd_add(s, elementary::dd_mul(s, elementary::dd_mul(u, q)));
}

// |atan2(y, x)| for the exact doubles of two finite nonzero floats, within
// about 2^-100: the reduction of elementary_atan2.hpp with the reduced
// argument as a double-double (its numerator and denominator are exact;
// the division is within a few 2^-104), the series, then atan(pivot) (head
// + tail, within 6e-33, which is 2^-103 of the smallest result that uses
// it) and the offsets pi/2 and pi (within 3e-33). The offsets are
// subtracted from values at least twice the subtrahend, so no cancellation
// enlarges the relative errors. (Against MPFR over 3e6 pairs the largest
// relative error seen was 2^-104.8.)
DD atan2_accurate(double yd, double xd) {
  const double ay = std::fabs(yd);
  const double ax = std::fabs(xd);
  const bool swap = ay > ax;
  const double num = swap ? ax : ay;
  const double den = swap ? ay : ax;
  const elementary::AtanPivot<double> p = elementary::atan_pivot(num, den);
  const DD s = elementary::dd_div({num - p.c * den, 0.0}, {den + p.c * num, 0.0});
  DD a = elementary::dd_add(elementary::fast_two_sum(p.head, p.tail), atan_series(s));
  if (swap) a = elementary::dd_sub(elementary::kHalfPiDD, a);
  if (std::signbit(xd)) a = elementary::dd_sub(elementary::kPiDD, a);
  return a;
}

}  // namespace

float atan2_32(float y, float x) {
  if (std::isnan(y) || std::isnan(x)) return y + x;
  const double yd = elementary::widen(y);
  const double xd = elementary::widen(x);
  const double ay = std::fabs(yd);
  const double ax = std::fabs(xd);
  const double inf = std::numeric_limits<double>::infinity();
  const bool x_negative = std::signbit(x);
  float r;
  if (ay == inf) {
    r = ax == inf ? (x_negative ? kThreeQuarterPiF : kQuarterPiF) : kHalfPiF;
  } else if (ay == 0.0 || ax == inf) {
    r = x_negative ? kPiF : 0.0f;
  } else if (ax == 0.0) {
    r = kHalfPiF;
  } else {
    const double v = elementary::atan2_magnitude(yd, xd);
    if (!elementary::round_if_sure(v, elementary::kAtan2Units, r)) {
      r = elementary::round_to_float(atan2_accurate(yd, xd));
    }
  }
  return std::copysign(r, y);
}

}  // namespace prep
