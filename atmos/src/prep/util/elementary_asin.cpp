// Arcsine and arccosine of 32-bit reals, correctly rounded.
//
// Both reduce to the arcsine on [0, 0.5]. With a = |x|:
//   a <= 0.5:  asin(x) = sign(x) asin(a),  acos(x) = pi/2 - asin(x);
//   a >  0.5:  s = sqrt((1 - a) / 2) lies in [0, 0.5] (1 - a is exact, as
//              is the halving), and asin(a) = pi/2 - 2 asin(s),
//              acos(x) = 2 asin(s) for x > 0, pi - 2 asin(s) for x < 0.
// The fast path evaluates this in double with asin_kernel and rounds when
// the rounding test is sure; else the accurate path does it again in
// double-double (relative error below 2^-100) and rounds that.
#include <bit>
#include <cmath>
#include <cstdint>

#include "prep/util/elementary.hpp"

namespace prep {
namespace {

using elementary::asin_kernel;
using elementary::DD;
using elementary::dd_add;
using elementary::dd_mul;
using elementary::dd_neg;
using elementary::dd_sub;
using elementary::flushed_zero;
using elementary::kAsinSmallUnits;
using elementary::round_if_sure;
using elementary::round_to_float;
using elementary::widen;

// pi/2 and pi as double-doubles (the high parts alone are within 6.13e-17
// and 1.23e-16).
constexpr DD kHalfPi = elementary::kHalfPiDD;
constexpr DD kPi = elementary::kPiDD;

// Relative error bounds of the fast path's double value on each branch,
// with e = 2^-53, h the high part of pi/2 or pi, k = kAsinKernelError / e,
// and s^ = s (1 + d), |d| <= e, the computed root; asin(s^) - asin(s) is
// below s e / sqrt(1 - 0.25) < 1.155 s e.
//  asin, a > 0.5: h - 2 asin(s^)(1 + k e) differs from R = pi/2 - 2 asin(s)
//    by below 6.13e-17 + 2.31 s e + 2 asin(s) k e; with R >= pi/6 and
//    s / R <= 0.955, asin(s) / R <= 1 (both largest at s = 0.5), and the
//    final rounding: 1.06 e + 2.21 e + 2 k e + e.
//  acos, a <= 0.5: R = pi/2 - asin(x) >= pi/3 and |asin(x)| / R <= 0.5:
//    0.53 e + 0.5 k e + e.
//  acos, x > 0.5: 2 asin(s^)(1 + k e), the doubling exact: k e + 1.155 e.
//  acos, x < -0.5: R = pi - 2 asin(s) >= 2 pi/3: 0.53 e + 0.56 e +
//    0.5 k e + e.
constexpr double kUnit = 0x1p-53;
constexpr double kK = elementary::kAsinKernelError / kUnit;
constexpr std::int64_t kAsinLargeUnits = elementary::units_for((4.27 + 2 * kK) * kUnit);
constexpr std::int64_t kAcosSmallUnits = elementary::units_for((1.53 + 0.5 * kK) * kUnit);
constexpr std::int64_t kAcosPositiveUnits = elementary::units_for((1.155 + kK) * kUnit);
constexpr std::int64_t kAcosNegativeUnits = elementary::units_for((2.09 + 0.5 * kK) * kUnit);

// The Taylor series asin(s) = sum over k >= 0 of c_k s^(2k+1),
// c_k = (2k)! / (4^k (k!)^2 (2k + 1)), c_0 = 1: c_1 to c_24 as
// double-doubles and c_25 to c_49 as doubles, each rounded to nearest from
// its exact rational value, highest degree first. For s <= 0.5 the terms
// past c_49 add up to below 2^-109.9 of asin(s)/s, and those of c_25 to c_49
// to below 2^-58.4, so that their evaluation in double (about 100 roundings
// of e) stays below 2^-104.8.
constexpr DD kAsinSeries[24] = {
    {0x1.3275586c5f2f0p-9, 0x1.4e5e0a72f0539p-63},   // c_24
    {0x1.464c0950f7d47p-9, -0x1.882b931057262p-64},  // c_23
    {0x1.5c5f56efaaaabp-9, -0x1.5555555555555p-63},  // c_22
    {0x1.750de64d7d05fp-9, 0x1.05f417d05f418p-63},   // c_21
    {0x1.90cb77f60c7cep-9, 0x1.8f9c18f9c18fap-66},   // c_20
    {0x1.b026f57b13b14p-9, -0x1.3b13b13b13b14p-63},  // c_19
    {0x1.d3d2a8e0dd67dp-9, -0x1.d67c8a60dd67dp-63},  // c_18
    {0x1.fcaf8fb6db6dbp-9, 0x1.b6db6db6db6dbp-63},   // c_17
    {0x1.15ee9d45d1746p-8, -0x1.745d1745d1746p-63},  // c_16
    {0x1.31683bdef7bdfp-8, -0x1.0842108421084p-65},  // c_15
    {0x1.51ba308d3dcb1p-8, -0x1.cb08d3dcb08d4p-62},  // c_14
    {0x1.782dda12f684cp-8, -0x1.2f684bda12f68p-63},  // c_13
    {0x1.a6863d70a3d71p-8, -0x1.70a3d70a3d70ap-62},  // c_12
    {0x1.df3bd37a6f4dfp-8, -0x1.90b21642c8591p-62},  // c_11
    {0x1.12ef3cf3cf3cfp-7, 0x1.e79e79e79e79ep-62},   // c_10
    {0x1.3fde50d79435ep-7, 0x1.435e50d79435ep-61},   // c_9
    {0x1.7a87878787878p-7, 0x1.e1e1e1e1e1e1ep-61},   // c_8
    {0x1.c99999999999ap-7, -0x1.999999999999ap-61},  // c_7
    {0x1.1c4ec4ec4ec4fp-6, -0x1.d89d89d89d89ep-61},  // c_6
    {0x1.6e8ba2e8ba2e9p-6, -0x1.1745d1745d174p-60},  // c_5
    {0x1.f1c71c71c71c7p-6, 0x1.c71c71c71c71cp-62},   // c_4
    {0x1.6db6db6db6db7p-5, -0x1.2492492492492p-60},  // c_3
    {0x1.3333333333333p-4, 0x1.999999999999ap-59},   // c_2
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},   // c_1
};
constexpr double kAsinSeriesTail[25] = {
    0x1.a9bfcd93a26fdp-11, 0x1.b701d9e1f038ep-11, 0x1.c4f7c88f08b5ep-11, 0x1.d3af3c78ce2e4p-11,
    0x1.e337343f5c1f5p-11, 0x1.f3a03591c2915p-11, 0x1.027e3f7fcd8bfp-10, 0x1.0bb020bc1eaa0p-10,
    0x1.1570f16ece10ap-10, 0x1.1fcd25ae4a26ep-10, 0x1.2ad29fcd49d54p-10, 0x1.3690e51f04536p-10,
    0x1.43195bf54e5d7p-10, 0x1.507f94c2470bdp-10, 0x1.5ed9a0bd901b6p-10, 0x1.6e40790442038p-10,
    0x1.7ed079ed4c037p-10, 0x1.90a9f747db95dp-10, 0x1.a3f1ef82137eep-10, 0x1.b8d2e5667ce6cp-10,
    0x1.cf7dea5b6e830p-10, 0x1.e82be60d9127ep-10, 0x1.018f963c229bfp-9,  0x1.1052bc5fa960ap-9,
    0x1.208d3570ae5a6p-9,  // c_25
};

// asin(s) for a double-double s in [0, 0.5], as s + s v H(v) with v = s^2
// and H(v) = sum over k >= 1 of c_k v^(k-1). v and each Horner step (a
// product and a sum of double-doubles, all terms positive) err by a few
// 2^-106 (relative), the series' tail by below 2^-104.8 (above), and the
// correction s v H(v) weighs below 0.0451 of the result: the relative error
// is below 2^-102. (Against MPFR at 200 bits, on 400000 random doubles s of
// every magnitude, it was below 2^-106.)
DD asin_accurate(DD s) {
  const DD v = dd_mul(s, s);
  DD h = {lanes::horner(v.hi, kAsinSeriesTail), 0.0};
  for (const DD& c : kAsinSeries) h = dd_add(dd_mul(h, v), c);
  return dd_add(s, dd_mul(dd_mul(s, v), h));
}

// 2 asin(sqrt(z)) for z in [0, 0.25]: in double, with the bounds above, and
// in double-double, where the root's error (a few 2^-106, relative) is
// carried over at most 1.155 times. Against MPFR at 200 bits, on 400000
// random z of every magnitude, the double-double value, pi/2 minus it and
// pi minus it were all within 2^-104.4 (relative).
double twice_asin_root(double z) {
  return 2.0 * asin_kernel(std::sqrt(z));
}
DD twice_asin_root_accurate(double z) {
  const DD a = asin_accurate(elementary::dd_sqrt({z, 0.0}));
  return {2.0 * a.hi, 2.0 * a.lo};
}

// A NaN argument gives a NaN without the invalid flag (unless
// signalling); one outside [-1, 1] gives a NaN with it.
float outside_domain(float x) {
  return std::isnan(x) ? x + x : elementary::invalid_nan();
}

constexpr std::uint32_t kMagnitude = 0x7fffffffu;
constexpr std::uint32_t kOneBits = 0x3f800000u;
constexpr std::uint32_t kHalfBits = 0x3f000000u;
constexpr std::uint32_t kSmallestNormalBits = 0x00800000u;

}  // namespace

float asin32(float x) {
  const std::uint32_t m = std::bit_cast<std::uint32_t>(x) & kMagnitude;
  if (m > kOneBits) return outside_domain(x);
  if (m < kSmallestNormalBits) {
    // asin(x) of a subnormal x lies between x and x (1 + 2^-250): flushed.
    if (m == 0) return x;
    return flushed_zero(std::signbit(x) ? -1.0 : 1.0);
  }
  const double xd = x;  // exact: x is normal
  const double a = std::fabs(xd);
  float r;
  DD v;
  if (m <= kHalfBits) {
    if (round_if_sure(asin_kernel(xd), kAsinSmallUnits, r)) return r;
    v = asin_accurate({a, 0.0});
  } else {
    const double z = (1.0 - a) * 0.5;
    if (round_if_sure(std::copysign(kHalfPi.hi - twice_asin_root(z), xd), kAsinLargeUnits, r)) {
      return r;
    }
    v = dd_sub(kHalfPi, twice_asin_root_accurate(z));
  }
  return round_to_float(xd < 0 ? dd_neg(v) : v);
}

float acos32(float x) {
  const std::uint32_t m = std::bit_cast<std::uint32_t>(x) & kMagnitude;
  if (m > kOneBits) return outside_domain(x);
  const double xd = widen(x);  // a subnormal x exactly, also under denormals-are-zero
  float r;
  if (m <= kHalfBits) {
    if (round_if_sure(kHalfPi.hi - asin_kernel(xd), kAcosSmallUnits, r)) return r;
    const DD v = asin_accurate({std::fabs(xd), 0.0});
    return round_to_float(dd_sub(kHalfPi, xd < 0 ? dd_neg(v) : v));
  }
  const double z = (1.0 - std::fabs(xd)) * 0.5;
  const double w = twice_asin_root(z);
  if (xd > 0) {
    if (round_if_sure(w, kAcosPositiveUnits, r)) return r;
    return round_to_float(twice_asin_root_accurate(z));
  }
  if (round_if_sure(kPi.hi - w, kAcosNegativeUnits, r)) return r;
  return round_to_float(dd_sub(kPi, twice_asin_root_accurate(z)));
}

}  // namespace prep
