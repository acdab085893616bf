// The building blocks of the correctly rounded 32-bit elementary functions.
//
// Each function evaluates its value in double precision with a proven
// relative error bound, asks whether rounding that double to float could give
// another float than rounding the exact value would (the rounding test), and
// only then takes an accurate path in double-double arithmetic that settles
// it. Nothing here depends on the C library's functions, on the compiler, or
// on the processor's flush-to-zero and denormals-are-zero setting: the
// operations are correctly rounded IEEE double additions, multiplications,
// divisions and square roots (no fused multiply-add), and integer operations
// on the bits.
//
// Results below the normal float range follow the rule of flush-to-zero
// arithmetic on x86-64: the exact value is rounded to 24 bits with an
// unbounded exponent; a result below 2^-126 in magnitude is then a zero of
// its sign (raising underflow and inexact, as the hardware flush does), and
// every other result is that rounded value.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "prep/util/lanes.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace prep::elementary {

// ---------------------------------------------------------------------------
// Double-double arithmetic: a value hi + lo with |lo| <= ulp(hi) / 2. With
// u = 2^-53 the operations below have relative errors of a few u^2 (about
// 2^-104), as long as no intermediate leaves the normal double range.

struct DD {
  double hi;
  double lo;
};

// a + b exactly, as s + e.
inline DD two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  const double e = (a - (s - bb)) + (b - bb);
  return {s, e};
}

// a + b exactly, as s + e, when |a| >= |b| or a is 0.
inline DD fast_two_sum(double a, double b) {
  const double s = a + b;
  const double e = b - (s - a);
  return {s, e};
}

// a split into two halves of 26 significant bits each (|a| < 2^995).
inline DD split(double a) {
  const double t = 134217729.0 * a;  // 2^27 + 1
  const double hi = t - (t - a);
  return {hi, a - hi};
}

// a * b exactly, as p + e (Dekker's product, no fused multiply-add).
inline DD two_prod(double a, double b) {
  const double p = a * b;
  const DD x = split(a);
  const DD y = split(b);
  const double e = (((x.hi * y.hi - p) + x.hi * y.lo) + x.lo * y.hi) + x.lo * y.lo;
  return {p, e};
}

inline DD dd_add(DD a, DD b) {
  DD s = two_sum(a.hi, b.hi);
  const DD t = two_sum(a.lo, b.lo);
  s.lo += t.hi;
  s = fast_two_sum(s.hi, s.lo);
  s.lo += t.lo;
  return fast_two_sum(s.hi, s.lo);
}

inline DD dd_add(DD a, double b) {
  DD s = two_sum(a.hi, b);
  s.lo += a.lo;
  return fast_two_sum(s.hi, s.lo);
}

inline DD dd_neg(DD a) { return {-a.hi, -a.lo}; }

inline DD dd_sub(DD a, DD b) { return dd_add(a, dd_neg(b)); }

inline DD dd_mul(DD a, DD b) {
  DD p = two_prod(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return fast_two_sum(p.hi, p.lo);
}

inline DD dd_mul(DD a, double b) {
  DD p = two_prod(a.hi, b);
  p.lo += a.lo * b;
  return fast_two_sum(p.hi, p.lo);
}

// a / b, by three quotient digits.
inline DD dd_div(DD a, DD b) {
  const double q1 = a.hi / b.hi;
  DD r = dd_sub(a, dd_mul(b, q1));
  const double q2 = r.hi / b.hi;
  r = dd_sub(r, dd_mul(b, q2));
  const double q3 = r.hi / b.hi;
  return dd_add(fast_two_sum(q1, q2), q3);
}

// The square root of a >= 0 (a.hi in the normal double range, or 0).
inline DD dd_sqrt(DD a) {
  if (a.hi == 0.0) return {0.0, 0.0};
  const double s = std::sqrt(a.hi);
  const DD ss = two_prod(s, s);
  const double r = (((a.hi - ss.hi) - ss.lo) + a.lo) / (2.0 * s);
  return fast_two_sum(s, r);
}

// pi/2 and pi as double-doubles, rounded from 1000-bit values: hi + lo is
// within 2^-109.6 (relative) of each; the high parts alone, multiples of
// 2^-49 and 2^-48, are within 6.13e-17 and 1.23e-16.
inline constexpr DD kHalfPiDD = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
inline constexpr DD kPiDD = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};

// ---------------------------------------------------------------------------
// Between double and float.

// The bits of a double, and of each lane of 4 doubles.
[[gnu::always_inline]] inline std::int64_t bits_of(double y) {
  return std::bit_cast<std::int64_t>(y);
}
[[gnu::always_inline]] inline lanes::l4 bits_of(lanes::d4 y) {
  return reinterpret_cast<lanes::l4>(y);
}

// The error bound, in units in the last place of a double approximation y,
// that covers a relative error `rel` of y against the exact value: the unit
// of y is at least 2^-53 |y|, and |y| exceeds the exact value's magnitude by
// a factor of at most 1 + rel.
constexpr std::int64_t units_for(double rel) {
  const double u = rel * 0x1p53 * (1.0 + rel);
  const auto whole = static_cast<std::int64_t>(u);
  return whole + 1;
}

// The rounding test. The low 29 bits of a double's significand say where it
// lies between two floats: 2^28 is the midpoint, the only place where the
// rounding to float changes. When y differs from the exact value v by fewer
// than `units` units in its last place and the low bits of y lie farther
// than `units` from 2^28, no midpoint lies between y and v, and v rounds to
// the float y rounds to. This holds across a power of two as well, where
// the midpoints below lie 2^27 units away. For y in the normal float range;
// NaN and infinity are for the caller.
//
// In one comparison: with M = 2^29 - 1 and units < 2^27, the low bits b lie
// within `units` of 2^28 exactly when (b - 2^28 + units) mod 2^29, that is
// (bits - (2^28 - units)) & M, is at most 2 units.
template <class D>
[[gnu::always_inline]] inline auto rounds_surely(D y, std::int64_t units) {
  return ((bits_of(y) - (0x10000000 - units)) & 0x1FFFFFFF) > 2 * units;
}

// The same test on 4 lanes in 32-bit integer operations, for code that
// must be fast without AVX2 too (SSE2 has no 64-bit comparison, and GCC
// then compares lane by lane): the lanes of y whose rounding is NOT sure,
// marked in the low 32-bit word of each lane (the first, x86-64 being
// little-endian; the high words are 0). The mask comes from the sign of
// (b - 2^28 + units) mod 2^29 - (2 units + 1).
[[gnu::always_inline]] inline lanes::i8 doubtful_lanes(lanes::d4 y, std::int64_t units) {
  using bits8 = std::uint32_t __attribute__((vector_size(32)));
  const bits8 b = reinterpret_cast<bits8>(y) + static_cast<std::uint32_t>(units - 0x10000000);
  const lanes::i8 t = reinterpret_cast<lanes::i8>(b & 0x1FFFFFFFu);
  return ((t - static_cast<std::int32_t>(2 * units + 1)) >> 31) &
         lanes::i8{-1, 0, -1, 0, -1, 0, -1, 0};
}

// Whether y lies exactly on a midpoint between two floats (of the normal
// range, or of the 24-bit rounding below it).
inline bool on_float_midpoint(double y) {
  return (bits_of(y) & 0x1FFFFFFF) == 0x10000000;
}

// Results that round below this magnitude (2^-126 - 2^-151, the midpoint
// between 2^-126 and the 24-bit number below it) flush to zero.
inline constexpr double kFlushEdge = 0x1p-126 - 0x1p-151;

// A zero of the sign of y, raising underflow and inexact as the flush of a
// tiny arithmetic result does.
inline float flushed_zero(double y) {
  volatile float tiny = 0x1p-100f;
  const float z = tiny * tiny;
  return std::signbit(y) ? -z : z;
}

// A NaN raising the invalid flag: the result of an argument outside the
// domain.
inline float invalid_nan() {
  volatile float zero = 0.0f;
  return zero / zero;
}

// The float that the exact value y rounds to, under the flush rule above.
// Overflow gives infinity with the overflow flag, as a float conversion
// does.
inline float round_to_float(double y) {
  const double a = std::fabs(y);
  if (!(a < 0x1p-126) || a == 0.0) return static_cast<float>(y);
  // 24-bit rounding with the exponent moved into the normal range; below
  // 2^-190 the scaled value may be flushed itself, which gives zero too.
  const float r = static_cast<float>(y * 0x1p64);
  if (std::fabs(r) >= 0x1p-62f) return r * 0x1p-64f;  // 2^-126 exactly
  return flushed_zero(y);
}

// The float nearest the double-double v under the flush rule: v.hi alone
// decides unless it lies exactly on a midpoint, where the sign of v.lo does.
inline float round_to_float(DD v) {
  double h = v.hi;
  if (v.lo != 0.0 && on_float_midpoint(h)) {
    const bool away = std::signbit(v.lo) == std::signbit(h);
    h = std::bit_cast<double>(bits_of(h) + (away ? 1 : -1));
  }
  return round_to_float(h);
}

// When the float that the exact value v rounds to is certain from y, which
// lies within `units` units in its last place of v (y finite), stores it in
// r and returns true.
inline bool round_if_sure(double y, std::int64_t units, float& r) {
  const double a = std::fabs(y);
  if (a >= 0x1p-126) {
    if (!rounds_surely(y, units)) return false;
  } else {
    // Below 2^-126 the only edge is kFlushEdge: above it the result is
    // 2^-126, below it zero.
    const std::int64_t d = bits_of(a) - bits_of(kFlushEdge);
    if (!(d > units || d < -units)) return false;
  }
  r = round_to_float(y);
  return true;
}

// x as a double, exactly. A subnormal x is converted from its bits, so that
// denormals-are-zero (which makes the conversion instruction give zero)
// does not change it.
inline double widen(float x) {
  const std::uint32_t b = std::bit_cast<std::uint32_t>(x);
  if ((b & 0x7f800000u) != 0) return static_cast<double>(x);
  const double m = static_cast<double>(static_cast<std::int32_t>(b & 0x7fffffu)) * 0x1p-149;
  return (b >> 31) != 0 ? -m : m;
}

}  // namespace prep::elementary

#pragma GCC diagnostic pop
