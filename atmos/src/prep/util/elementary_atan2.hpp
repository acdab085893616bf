// The two-argument arctangent: its evaluation in double, shared by atan2_32
// and the vector form lanes::atan2, which gives lane by lane the bits of
// atan2_32.
//
// Method. With num = min(|y|, |x|) and den = max(|y|, |x|), the quotient
// t = num/den lies in [0, 1] and
//   |atan2(y, x)| = K + sigma atan(t),
// where K = 0, sigma = 1 for |y| <= |x|, x >= 0; K = pi/2, sigma = -1 for
// |y| > |x|, x >= 0; K = pi/2, sigma = 1 for |y| > |x|, x < 0; K = pi,
// sigma = -1 for |y| <= |x|, x < 0 (x < 0 meaning the sign bit of x); the
// sign is that of y. [0, 1] is split into three intervals at the split
// points below, with the pivots c = 0, c1 and c2 (near tan(pi/10) and
// tan(pi/5)), and
//   atan(t) = atan(c) + atan(s),  s = (num - c den) / (den + c num),
// one division from the floats themselves: the quotient of two floats never
// leaves the normal double range, and no quotient larger than 1 is formed.
// Over each interval |s| <= 0.15857 (rounded up from the exact bounds of the
// intervals).
//
// Exactness of the reduction. num and den are floats held exactly in
// doubles, and a float v with 2^k <= |v| is a multiple of 2^(k-23),
// subnormal or not. Let 2^e <= den < 2^(e+1). With c1 = 341115 2^-20, taken
// for t > 0.157 > 2^-3, num is a multiple of 2^(e-26) and c1 den of
// 2^(e-43), so |num - c1 den| < 2^(e+1) takes 44 bits; c1 num is a multiple
// of 2^(e-46) and den + c1 num < 2^(e+2) takes 48 bits. With c2 = 24379877
// 2^-25, taken for t > 0.509 > 2^-1, num is a multiple of 2^(e-24), c2 den
// of 2^(e-48) and c2 num of 2^(e-49): 49 and 51 bits. Both are exact, and s
// is their quotient with one rounding.
#pragma once

#include <cstdint>

#include "prep/util/elementary_core.hpp"
#include "prep/util/lanes.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace prep {

float atan2_32(float y, float x);

namespace elementary {

// The split points between the intervals of t (num > split den chooses the
// higher pivot): tan(atan(c1)/2) and tan((atan(c1) + atan(c2))/2), rounded
// from 256-bit values. Any double near them would do: they only move the
// bound on |s|, and a product split den rounded either way keeps |s| within
// the bound the polynomial is fitted for.
inline constexpr double kAtanSplit1 = 0x1.44be8e3e217d9p-3;
inline constexpr double kAtanSplit2 = 0x1.04ffb7ae59815p-1;

// The pivots c1 and c2, and atan(c) as head + tail, rounded from 256-bit
// values: the head is atan(c) rounded to a multiple of 2^-51, so that
// K_head +- head is exact for each offset below (all are multiples of 2^-51
// under 4). The pivots were chosen among the multiples of 2^-25 near
// tan(pi/10) and tan(pi/5) for a tail below 2^-65, which the evaluation in
// double can leave out; the accurate path adds it.
inline constexpr double kAtanPivot1 = 0x1.4d1ecp-2;
inline constexpr double kAtanPivot2 = 0x1.7401e5p-1;
inline constexpr double kAtanPivotHead1 = 0x1.42101f0147be0p-2;
inline constexpr double kAtanPivotTail1 = -0x1.aac176cad8f6dp-66;
inline constexpr double kAtanPivotHead2 = 0x1.41b5eb74aae7cp-1;
inline constexpr double kAtanPivotTail2 = -0x1.1747f329ae0e0p-68;

// atan(s) = s + s u P(u), u = s^2, for |s| <= 0.1586: the coefficients of P
// from the constant term up, a weighted minimax fit of the relative error
// (Remez exchange, 60 digits), rounded to double. With these doubles the
// relative error of s + s u P(u), in exact arithmetic, is below 5.26e-17
// (2^-54.07) over 0 < |s| <= 0.1586. That bound was measured with MPFR
// (256 bits) at 506643 points in geometric steps of 10^-5 from 0.001 to
// 0.1586, and covers the gaps: on each step of width w the error N(s) =
// s + s u P(u) - atan(s) moves by at most |N'| w + M'' w^2 / 2 from its
// value at the left end, with N' computed there and M'' = 3.9e-9 bounding
// |N''| by the sum of its Taylor terms' magnitudes; below 0.001 the same
// Taylor bound gives 1.3e-19. (s + s u P(u) is odd in s, so negative s
// behave alike.)
inline constexpr double kAtanP[6] = {
    -0x1.5555555554c41p-2, 0x1.999999962a44fp-3,  -0x1.249245ada32a3p-3,
    0x1.c71939f2c4236p-4,  -0x1.739b0e8f3ab93p-4, 0x1.246ba73f8b384p-4,
};

// Added to u before its powers are formed, so that no power of u (down to
// s = 2^-277, the smallest quotient of two floats) falls below the normal
// double range and raises the underflow flag. It changes s u P(u) by less
// than 2^-201 |s|.
inline constexpr double kAtanUFloor = 0x1p-200;

// The relative error of atan2_magnitude() against |atan2(y, x)|, with
// eps = 2^-53 and the approximation error of P below 0.48 eps:
// - K = 0, c = 0: s is the quotient with one rounding (eps, carried through
//   atan' <= 1); s u P(u), below 0.0084 |s|, has a relative error below
//   5 eps, which is 0.05 eps of |s|; the addition s + s u P(u) adds eps;
//   with the approximation error, below 2.53 eps.
// - K = 0, c > 0: the same errors of the reduced part (2.53 eps of |s|)
//   weigh 1.0084 at most, as |s| <= 0.15857 and the result is at least
//   atan(split 1) = 0.15725; the pivot's tail (below 2^-65, 2^-62 of the
//   result) is left out, and the final addition adds eps: below 3.6 eps.
// - K > 0: the result is at least pi/4, so the reduced part weighs at most
//   0.21 (0.55 eps); K's tail is left out (at most 0.71 eps of the result,
//   for pi/2 - atan(t)); with the final addition, below 2.3 eps.
// So below 2^-51 in every case (against MPFR over 2e7 pairs, many of them
// at the split points, the largest error seen was 2.43 eps).
inline constexpr double kAtan2Error = 0x1p-51;
inline constexpr std::int64_t kAtan2Units = units_for(kAtan2Error);

// The pivot of t = num/den and atan(pivot) as head + tail (zero for the
// first interval).
template <class D>
struct AtanPivot {
  D c;
  D head;
  D tail;
};

template <class D>
[[gnu::always_inline]] inline AtanPivot<D> atan_pivot(D num, D den) {
  using lanes::select;
  const auto above1 = num > kAtanSplit1 * den;
  const auto above2 = num > kAtanSplit2 * den;
  const D zero = D{} + 0.0;
  return {select(above2, D{} + kAtanPivot2, select(above1, D{} + kAtanPivot1, zero)),
          select(above2, D{} + kAtanPivotHead2, select(above1, D{} + kAtanPivotHead1, zero)),
          select(above2, D{} + kAtanPivotTail2, select(above1, D{} + kAtanPivotTail1, zero))};
}

// |atan2(y, x)| within a relative error of kAtan2Error, for the exact
// doubles yd, xd of two finite floats that are not zero (D = double, d4 or
// a pack of d4). Raises no flag but inexact.
template <class D>
[[gnu::always_inline]] inline D atan2_magnitude(D yd, D xd) {
  using lanes::magnitude;
  using lanes::select;
  using lanes::sign_set;
  const D ay = magnitude(yd);
  const D ax = magnitude(xd);
  const auto swap = ay > ax;
  const auto x_negative = sign_set(xd);
  const D num = select(swap, ax, ay);
  const D den = select(swap, ay, ax);
  const AtanPivot<D> p = atan_pivot(num, den);
  const D s = (num - p.c * den) / (den + p.c * num);
  const D u = s * s + kAtanUFloor;
  const D u2 = u * u;
  const D poly = (kAtanP[0] + kAtanP[1] * u) +
                 u2 * ((kAtanP[2] + kAtanP[3] * u) + u2 * (kAtanP[4] + kAtanP[5] * u));
  // K + sigma atan(t), K's head plus sigma head added exactly.
  const D rest = s + (s * u) * poly;
  const D sign0 = select(swap, D{} - 1.0, D{} + 1.0);
  const D sign = select(x_negative, D{} - sign0, sign0);
  // (The heads of pi/2 and pi are multiples of 2^-49.)
  const D k_head = select(swap, D{} + kHalfPiDD.hi, select(x_negative, D{} + kPiDD.hi, D{} + 0.0));
  return (k_head + sign * p.head) + sign * rest;
}

}  // namespace elementary

namespace lanes {

namespace atan2_detail {

using u8 = std::uint32_t __attribute__((vector_size(32)));

// Lanes where y or x is zero, subnormal, infinite or NaN: atan2_32 takes
// them. Adding one to the exponent field maps 0 to 1 and 255 to 256, which
// wraps to the sign bit, so both fall below the field's value 2.
[[gnu::always_inline]] inline i8 special_lanes(f8 y, f8 x) {
  const i8 ey = reinterpret_cast<i8>((reinterpret_cast<u8>(y) & 0x7f800000u) + 0x00800000u);
  const i8 ex = reinterpret_cast<i8>((reinterpret_cast<u8>(x) & 0x7f800000u) + 0x00800000u);
  const i8 first = ey < ex;
  return ((first & ey) | (~first & ex)) < 0x01000000;
}

// x where m is clear, 1 where it is set: the operands of special lanes,
// replaced before any arithmetic so that they raise no flag.
[[gnu::always_inline]] inline f8 plain(i8 m, f8 x) {
  const i8 one = reinterpret_cast<i8>(f8{} + 1.0f);
  return reinterpret_cast<f8>((m & one) | (~m & reinterpret_cast<i8>(x)));
}

// Lanes of a magnitude r (from atan2_magnitude()) whose float is sure and
// in the normal range; the others are set to zero in r, so that the
// conversion to float raises no underflow.
[[gnu::always_inline]] inline l4 sure_lanes(d4& r) {
  const l4 sure = elementary::rounds_surely(r, elementary::kAtan2Units) & (r >= 0x1p-126);
  r = reinterpret_cast<d4>(reinterpret_cast<l4>(r) & sure);
  return sure;
}

// The float r with the sign bit of y.
[[gnu::always_inline]] inline f8 signed_as(f8 r, f8 y) {
  return reinterpret_cast<f8>(reinterpret_cast<i8>(r) |
                              (reinterpret_cast<i8>(y) & static_cast<std::int32_t>(0x80000000u)));
}

}  // namespace atan2_detail

// atan2_32 lane by lane, for G vectors of 8 lanes together. Lanes with a
// special operand, or whose rounding is not sure from the double
// evaluation, or whose result may lie below the normal float range, take
// the scalar function (rare on data away from the axes).
template <int G>
[[gnu::always_inline]] inline Pack<f8, G> atan2(const Pack<f8, G>& y, const Pack<f8, G>& x) {
  using namespace atan2_detail;
  Pack<i8, G> special;
  Pack<f8, G> py, px;
  for (int g = 0; g < G; ++g) {
    special.v[g] = special_lanes(y.v[g], x.v[g]);
    py.v[g] = plain(special.v[g], y.v[g]);
    px.v[g] = plain(special.v[g], x.v[g]);
  }
  Pack<d4, G> low = elementary::atan2_magnitude(widen_low(py), widen_low(px));
  Pack<d4, G> high = elementary::atan2_magnitude(widen_high(py), widen_high(px));
  Pack<f8, G> r;
  Pack<l4, G> sure_low, sure_high;
  l4 unsure = {};
  i8 some_special = {};
  for (int g = 0; g < G; ++g) {
    sure_low.v[g] = sure_lanes(low.v[g]);
    sure_high.v[g] = sure_lanes(high.v[g]);
    r.v[g] = signed_as(narrow(low.v[g], high.v[g]), y.v[g]);
    unsure |= ~(sure_low.v[g] & sure_high.v[g]);
    some_special |= special.v[g];
  }
  if (any_set(unsure) || any_set(some_special)) [[unlikely]] {
    for (int g = 0; g < G; ++g) {
      for (int l = 0; l < 8; ++l) {
        const bool sure = l < 4 ? sure_low.v[g][l] != 0 : sure_high.v[g][l - 4] != 0;
        if (!sure || special.v[g][l] != 0) r.v[g][l] = prep::atan2_32(y.v[g][l], x.v[g][l]);
      }
    }
  }
  return r;
}

[[gnu::always_inline]] inline f8 atan2(f8 y, f8 x) {
  return atan2(Pack<f8, 1>{{y}}, Pack<f8, 1>{{x}}).v[0];
}

}  // namespace lanes

}  // namespace prep

#pragma GCC diagnostic pop
