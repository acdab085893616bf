// Sine, cosine and tangent of 32-bit reals, correctly rounded for every
// float argument (radians).
//
// The argument a = |x| is reduced to a = k pi/2 + r, |r| <= pi/4, with r as
// a double-double hi + lo. Up to pi/4 r is a itself; below 2^20 a Cody-Waite
// reduction with pi/2 split into three pieces gives r; beyond, the integer
// reduction of elementary_trig_reduction.cpp. sin r and cos r come from
// their Taylor polynomials, first in double precision (the quick path,
// relative error below 2^-50 for each of the three functions), then, when
// the rounding test cannot vouch for the float, in double-double arithmetic
// with the integer reduction's r (the accurate path, below 2^-100). The
// quadrant k mod 4 picks +-sin r or +-cos r, and the tangent is their
// quotient.
//
// Error analysis of the quick path (u = 2^-53; r = hi + lo within 2^-74
// relative, see elementary_trig_reduction.hpp; |hi| <= pi/4 (1 + 2^-30) <
// 0.786, |lo| <= u |hi|; z = hi^2 rounded). An error e of r changes sin r
// and cos r by at most e relative, since |r cot r| and |r tan r| stay below 1.
// - sin: the Taylor polynomial up to r^17 leaves out less than
//   r^19/19! < 2^-63 |r|. hi (z P(z)) is at most 0.103 |hi| with a relative
//   error below 4.1 u (the rounding of z, the polynomial's last addition,
//   the two products), lo (cos hi - 1), left out, is below 0.31 u |hi|, the
//   addition of lo below 0.11 u |hi|, the final one u |y|. With |sin r| >=
//   0.897 |r|: below (0.42 + 0.31 + 0.11) u / 0.897 + u < 2^-52 relative.
// - cos: the Taylor polynomial up to r^16 leaves out less than r^18/18! <
//   2^-58.3 cos r. z Q(z) is at most 0.294 in magnitude with a relative
//   error below 3.1 u; hi lo in place of lo sin hi is off by less than
//   0.07 u, the difference is rounded by at most u/4 and the final sum (in
//   [0.70, 1]) by u/2: with cos r >= 0.707 below (0.91 + 0.07 + 0.25 +
//   0.5) u / 0.707 < 2^-51.7 relative.
// - tan: the quotient of the two, rounded: below 2^-52 + 2^-51.7 + 2^-53 <
//   2^-50.5.
// The quadrant and the sign only negate, exactly. The exhaustive check saw
// at most 2^-52.1, 2^-52.0 and 2^-51.2.
//
// The accurate path evaluates the Taylor polynomials of sin r up to r^27
// and cos r up to r^26 (left out: below 2^-112 and 2^-107 relative) by
// Horner's rule in double-double arithmetic (each operation within about
// 2^-104 relative, the terms decreasing, no cancellation), on r within
// 2^-103: below 2^-102 for sin and cos, 2^-101 for the quotient.
//
// Results: sin x and tan x have the sign of x, and no normal float gives a
// result below the normal range (no float comes closer than 2^-29.2 to a
// multiple of pi/2), so only a subnormal x gives a flushed zero. cos of a
// subnormal or zero x is 1.
#include <bit>
#include <cstdint>
#include <type_traits>

#include "prep/util/elementary.hpp"
#include "prep/util/elementary_trig_paths.hpp"
#include "prep/util/elementary_trig_reduction.hpp"

namespace prep {

namespace elementary {

namespace {

// The bits of the largest float not above pi/4 (0x1.921fb4p-1), and of the
// end of the Cody-Waite reduction.
constexpr std::uint32_t kQuarterPiBits = 0x3f490fdau;
constexpr std::uint32_t kCodyWaiteEndBits =
    std::bit_cast<std::uint32_t>(static_cast<float>(kCodyWaiteEnd));

// Taylor coefficients +-1/n!, highest degree first, as double-doubles
// rounded from 400-bit values by MPFR: sin r = r + r z P(z) and
// cos r = 1 + z Q(z), z = r^2. The accurate path takes them all.
constexpr DD kSinTaylor[] = {
    {-0x1.d1ab1c2dccea3p-94, -0x1.054d0c78aea14p-149},  // -1/27!
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},   // 1/25!
    {-0x1.761b41316381ap-75, 0x1.3423c7d91404fp-130},   // -1/23!
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},   // 1/21!
    {-0x1.2f49b46814157p-57, -0x1.2650f61dbdcb4p-112},  // -1/19!
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},    // 1/17!
    {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97},   // -1/15!
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},     // 1/13!
    {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80},    // -1/11!
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6cp-73},      // 1/9!
    {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73},   // -1/7!
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},      // 1/5!
    {-0x1.5555555555555p-3, -0x1.5555555555555p-57},    // -1/3!
};
constexpr DD kCosTaylor[] = {
    {-0x1.88e85fc6a4e5ap-89, 0x1.71c37ebd1654p-143},    // -1/26!
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},   // 1/24!
    {-0x1.0ce396db7f853p-70, 0x1.aebcdbd20331cp-124},   // -1/22!
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},    // 1/20!
    {-0x1.6827863b97d97p-53, -0x1.eec01221a8b0bp-107},  // -1/18!
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},    // 1/16!
    {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92},   // -1/14!
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},    // 1/12!
    {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76},   // -1/10!
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},     // 1/8!
    {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65},    // -1/6!
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},      // 1/4!
    {-0x1p-1, 0.0},                                     // -1/2!
};

// The quick path takes the double nearest each of the last 8 (the terms
// up to r^17 and r^16): row 0 for the sine, row 1 for the cosine.
struct QuickCoefficients {
  double row[2][8];
};
constexpr QuickCoefficients quick_coefficients() {
  QuickCoefficients q{};
  for (int i = 0; i < 8; ++i) {
    q.row[0][i] = kSinTaylor[5 + i].hi;
    q.row[1][i] = kCosTaylor[5 + i].hi;
  }
  return q;
}
constexpr QuickCoefficients kQuick = quick_coefficients();

constexpr std::int64_t kQuickUnits = units_for(kTrigQuickBound);

// The bits of a double with the sign flipped when `flip` is set (no
// branch: the quadrant is as good as random).
double negated_if(bool flip, double y) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(y) ^
                               (static_cast<std::uint64_t>(flip) << 63));
}

// a or b without a branch.
double chosen(bool first, double a, double b) {
  const std::uint64_t m = 0 - static_cast<std::uint64_t>(first);
  return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & m) |
                               (std::bit_cast<std::uint64_t>(b) & ~m));
}

// a = k pi/2 + r for a positive normal float a below 2^20 (Cody-Waite,
// which gives k = 0 and r = a exactly up to pi/4) or above (the integer
// reduction).
QuarterTurns reduce_quickly(std::uint32_t a_bits, double a) {
  if (a_bits < kCodyWaiteEndBits) return reduce_cody_waite(a);
  return reduce_quarter_turns(a_bits);
}

// r within 2^-103: a itself up to pi/4, else the integer reduction.
QuarterTurns reduce_accurately(std::uint32_t a_bits, double a) {
  if (a_bits <= kQuarterPiBits) return {0, {a, 0.0}};
  return reduce_quarter_turns(a_bits);
}

// sin r (cosine false) or cos r (cosine true) for r = hi + lo, |r| <= 0.786,
// in double precision (the quick path's bounds above), both in the form
// A + (B + A (z P(z))): A = hi, B = lo for the sine, A = 1, B = -hi lo for
// the cosine.
double sin_or_cos_quick(bool cosine, double hi, double lo) {
  const double z = hi * hi;
  const double a = chosen(cosine, 1.0, hi);
  const double b = chosen(cosine, -(hi * lo), lo);
  return a + (b + a * (z * lanes::horner(z, kQuick.row[cosine])));
}

template <std::size_t N>
DD dd_horner(DD z, const DD (&c)[N]) {
  DD p = c[0];
  for (std::size_t i = 1; i < N; ++i) p = dd_add(dd_mul(p, z), c[i]);
  return p;
}

// sin r and cos r in double-double arithmetic (the accurate path's bounds).
DD sin_accurate(DD r) {
  const DD z = dd_mul(r, r);
  return dd_add(r, dd_mul(r, dd_mul(z, dd_horner(z, kSinTaylor))));
}
DD cos_accurate(DD r) {
  const DD z = dd_mul(r, r);
  return dd_add(DD{1.0, 0.0}, dd_mul(z, dd_horner(z, kCosTaylor)));
}

// The function of a = k pi/2 + r from sin r and cos r: sin a is sin r,
// cos r, -sin r, -cos r in quadrants 0 to 3, cos a is cos r, -sin r,
// -cos r, sin r, and tan a is sin r / cos r or -cos r / sin r.
template <TrigFunction F>
double quick_value(const QuarterTurns& t) {
  const double hi = t.r.hi;
  const double lo = t.r.lo;
  const int q = t.quadrant;
  const bool odd = (q & 1) != 0;
  if constexpr (F == TrigFunction::sin) {
    return negated_if((q & 2) != 0, sin_or_cos_quick(odd, hi, lo));
  } else if constexpr (F == TrigFunction::cos) {
    return negated_if(((q + 1) & 2) != 0, sin_or_cos_quick(!odd, hi, lo));
  } else {
    const double s = sin_or_cos_quick(false, hi, lo);
    const double c = sin_or_cos_quick(true, hi, lo);
    return negated_if(odd, chosen(odd, c, s) / chosen(odd, s, c));
  }
}

template <TrigFunction F>
DD accurate_value(const QuarterTurns& t) {
  const int q = t.quadrant;
  if constexpr (F == TrigFunction::sin) {
    const DD v = (q & 1) == 0 ? sin_accurate(t.r) : cos_accurate(t.r);
    return (q & 2) == 0 ? v : dd_neg(v);
  } else if constexpr (F == TrigFunction::cos) {
    const DD v = (q & 1) == 0 ? cos_accurate(t.r) : sin_accurate(t.r);
    return ((q + 1) & 2) == 0 ? v : dd_neg(v);
  } else {
    const DD s = sin_accurate(t.r);
    const DD c = cos_accurate(t.r);
    return (q & 1) == 0 ? dd_div(s, c) : dd_neg(dd_div(c, s));
  }
}

// The sign of f(x) is that of f(|x|), times the sign of x for sin and tan.
template <TrigFunction F>
constexpr bool kOdd = F != TrigFunction::cos;

// The quick and the accurate value for a finite normal float x.
template <TrigFunction F>
double quick_of(float x) {
  const std::uint32_t b = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t a_bits = b & 0x7fffffffu;
  const double y = quick_value<F>(reduce_quickly(a_bits, widen(std::bit_cast<float>(a_bits))));
  return negated_if(kOdd<F> && (b >> 31) != 0, y);
}

template <TrigFunction F>
DD accurate_of(float x) {
  const std::uint32_t b = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t a_bits = b & 0x7fffffffu;
  const DD v = accurate_value<F>(reduce_accurately(a_bits, widen(std::bit_cast<float>(a_bits))));
  return kOdd<F> && (b >> 31) != 0 ? dd_neg(v) : v;
}

template <TrigFunction F>
float evaluate(float x) {
  const std::uint32_t b = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t a_bits = b & 0x7fffffffu;
  if (a_bits >= 0x7f800000u) return x - x;  // NaN stays NaN; infinity gives NaN (invalid)
  if (a_bits < 0x00800000u) {
    // Zero or subnormal: cos is 1 (1 - x^2/2 rounds to 1); sin x and tan x
    // round to x itself with 24 bits, flushed below 2^-126.
    if constexpr (!kOdd<F>) return 1.0f;
    if (a_bits == 0) return x;
    return flushed_zero((b >> 31) != 0 ? -1.0 : 1.0);
  }
  float result;
  if (round_if_sure(quick_of<F>(x), kQuickUnits, result)) return result;
  return round_to_float(accurate_of<F>(x));
}

// fn(tag) with the tag type of f: std::integral_constant<TrigFunction, f>.
template <class Fn>
auto with_function(TrigFunction f, Fn fn) {
  switch (f) {
    case TrigFunction::sin:
      return fn(std::integral_constant<TrigFunction, TrigFunction::sin>{});
    case TrigFunction::cos:
      return fn(std::integral_constant<TrigFunction, TrigFunction::cos>{});
    case TrigFunction::tan:
      break;
  }
  return fn(std::integral_constant<TrigFunction, TrigFunction::tan>{});
}

}  // namespace

double trig_quick(TrigFunction f, float x) {
  return with_function(f, [x](auto tag) { return quick_of<decltype(tag)::value>(x); });
}

DD trig_accurate(TrigFunction f, float x) {
  return with_function(f, [x](auto tag) { return accurate_of<decltype(tag)::value>(x); });
}

}  // namespace elementary

float sin32(float x) {
  return elementary::evaluate<elementary::TrigFunction::sin>(x);
}
float cos32(float x) {
  return elementary::evaluate<elementary::TrigFunction::cos>(x);
}
float tan32(float x) {
  return elementary::evaluate<elementary::TrigFunction::tan>(x);
}

}  // namespace prep
