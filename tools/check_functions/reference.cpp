#include "reference.hpp"

#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "float_env.hpp"
#include "prep/util/elementary.hpp"

namespace check {
namespace {

using prep::test::float_of_24_bits;
using prep::test::mpfr_reference;
using prep::test::MpfrFloat;

// Results that round below this magnitude (the midpoint between 2^-126 and
// the 24-bit number below it) flush to zero.
constexpr double kFlushEdge = 0x1p-126 - 0x1p-151;
// The largest float, and the midpoint between it and 2^128: results that
// round from there up overflow.
constexpr double kMaxFloat = 0x1.fffffep127;
constexpr double kOverflowEdge = 0x1p128 - 0x1p103;
constexpr EdgeDistance kNoEdge = {std::numeric_limits<double>::infinity(), Edge::none};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The precision of MPFR's accurate values: their relative error, at most
// 2^-128, is at most 2^-104 units in the last place of a float.
constexpr mpfr_prec_t kAccurateBits = 128;
// The doubt band of the double reference, in the units of EdgeDistance:
// 2^-16 units are at least 2^-40 of the value (at the flush and overflow
// edges too).
constexpr double kDoubtUnits = 0x1p-16;
// Nearer an edge than this (in units) the 128-bit value does not settle the
// rounding, and MPFR rounds the exact value to 24 bits itself.
constexpr double kAccurateUnits = 0x1p-96;

// Classification from the bits, so that no setting of the processor changes
// it (under denormals-are-zero a subnormal compares equal to zero).
std::uint32_t magnitude_bits(float x) {
  return std::bit_cast<std::uint32_t>(x) & 0x7fffffffu;
}
bool is_nan(float x) {
  return magnitude_bits(x) > 0x7f800000u;
}
bool is_infinite(float x) {
  return magnitude_bits(x) == 0x7f800000u;
}
bool is_zero(float x) {
  return magnitude_bits(x) == 0;
}
bool is_negative(float x) {
  return (std::bit_cast<std::uint32_t>(x) >> 31) != 0;
}
bool beyond_one(float x) {
  return magnitude_bits(x) > 0x3f800000u;
}
bool is_signaling(float x) {
  return is_nan(x) && (std::bit_cast<std::uint32_t>(x) & 0x400000u) == 0;
}

// A value raising no checked flag (exact, or an inexact constant).
Expected plain(float v) {
  return {v, 0, 0, false, false, kNoEdge};
}

// NaN from NaN arguments; a signaling one may raise invalid.
Expected nan_from(float a, float b = 0.0f) {
  const unsigned may = (is_signaling(a) || is_signaling(b)) ? kInvalid : 0;
  return {kNaN, 0, may, false, false, kNoEdge};
}

// NaN from an argument outside the domain, raising invalid.
Expected domain_error() {
  return {kNaN, kInvalid, kInvalid, false, false, kNoEdge};
}

// The rounded value of a nonzero, finite exact value: a flushed zero raises
// underflow, infinity overflow.
Expected rounded(float v) {
  const unsigned flags = is_zero(v) ? kUnderflow : is_infinite(v) ? kOverflow : 0;
  return {v, flags, flags, false, false, kNoEdge};
}

// The float of the exact value that the double y stands for, when y lies
// outside the doubt band: to nearest (the IEEE setting), under the flush rule.
float round_sure(double y) {
  const double a = std::fabs(y);
  if (a < 0x1p-126) {
    const float m = a > kFlushEdge ? 0x1p-126f : 0.0f;
    return std::signbit(y) ? -m : m;
  }
  return static_cast<float>(y);
}

// The distance of the double y from the nearest rounding edge.
EdgeDistance edge_distance(double y) {
  const double a = std::fabs(y);
  if (a == 0.0 || std::isnan(a)) return kNoEdge;
  if (a < 0x1p-126) return {std::fabs(a - kFlushEdge) * 0x1p150, Edge::flush};
  if (a > kMaxFloat) return {std::fabs(a - kOverflowEdge) * 0x1p-104, Edge::overflow};
  // The low 29 of the 52 fraction bits of a double in the normal float range
  // say where it lies between two 24-bit numbers, in units of 2^-29 of their
  // spacing; 2^28 is the midpoint.
  const auto low = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(a) & 0x1fffffffu);
  const std::int64_t off = low < (1 << 28) ? (1 << 28) - low : low - (1 << 28);
  return {static_cast<double>(off) * 0x1p-29, Edge::midpoint};
}

// edge_distance of an MPFR value.
EdgeDistance accurate_edge_distance(mpfr_srcptr v) {
  if (mpfr_zero_p(v)) return kNoEdge;
  mpfr_t a;
  mpfr_init2(a, kAccurateBits + 32);  // holds v exactly; the steps below are exact
  mpfr_abs(a, v, MPFR_RNDN);
  EdgeDistance d;
  if (mpfr_cmp_d(a, 0x1p-126) < 0) {
    mpfr_sub_d(a, a, kFlushEdge, MPFR_RNDN);
    mpfr_mul_2si(a, a, 150, MPFR_RNDN);
    d = {std::fabs(mpfr_get_d(a, MPFR_RNDN)), Edge::flush};
  } else if (mpfr_cmp_d(a, kMaxFloat) > 0) {
    mpfr_sub_d(a, a, kOverflowEdge, MPFR_RNDN);
    mpfr_mul_2si(a, a, -104, MPFR_RNDN);
    d = {std::fabs(mpfr_get_d(a, MPFR_RNDN)), Edge::overflow};
  } else {
    // a = m 2^e with m in [1/2, 1): a 2^(24-e) lies in [2^23, 2^24), its
    // fraction 1/2 on a midpoint.
    mpfr_mul_2si(a, a, 24 - mpfr_get_exp(a), MPFR_RNDN);
    mpfr_frac(a, a, MPFR_RNDN);
    mpfr_sub_d(a, a, 0.5, MPFR_RNDN);
    d = {std::fabs(mpfr_get_d(a, MPFR_RNDN)), Edge::midpoint};
  }
  mpfr_clear(a);
  return d;
}

double relative_error(double y, mpfr_srcptr v) {
  mpfr_t d;
  mpfr_init2(d, 64);
  mpfr_sub_d(d, v, y, MPFR_RNDN);
  mpfr_div(d, d, v, MPFR_RNDN);
  const double r = std::fabs(mpfr_get_d(d, MPFR_RNDN));
  mpfr_clear(d);
  return r;
}

// MPFR's form of the function and its float arguments.
struct MpfrCall {
  prep::test::MpfrFunction1 one;
  prep::test::MpfrFunction2 two;
  float a;
  float b;

  void evaluate(mpfr_ptr r) const {
    const MpfrFloat ma(a);
    if (one != nullptr) {
      one(r, ma.get(), MPFR_RNDN);
    } else {
      const MpfrFloat mb(b);
      two(r, ma.get(), mb.get(), MPFR_RNDN);
    }
  }
  float correctly_rounded() const {
    return one != nullptr ? mpfr_reference(one, a) : mpfr_reference(two, a, b);
  }
};

// The expectation from the double reference y of a nonzero, finite exact
// value, with MPFR where y is in doubt (or with `verify`).
Expected decide(double y, const MpfrCall& call, bool verify) {
  // Beyond the normal double range (where the reference loses its relative
  // accuracy) the exact value lies far beyond the float range too.
  if (std::isinf(y)) return rounded(std::signbit(y) ? -kInfinity : kInfinity);
  if (std::fabs(y) < 0x1p-1000) return rounded(std::signbit(y) ? -0.0f : 0.0f);
  const EdgeDistance near = edge_distance(y);
  const bool doubt = !(near.units > kDoubtUnits);
  if (!doubt && !verify) {
    Expected e = rounded(round_sure(y));
    e.distance = near;
    return e;
  }
  mpfr_t v;
  mpfr_init2(v, kAccurateBits);
  call.evaluate(v);
  const EdgeDistance distance = accurate_edge_distance(v);
  float value;
  if (distance.units > kAccurateUnits) {
    mpfr_t r;
    mpfr_init2(r, 24);
    mpfr_set(r, v, MPFR_RNDN);
    value = float_of_24_bits(r);
    mpfr_clear(r);
  } else {
    value = call.correctly_rounded();
  }
  Expected e = rounded(value);
  e.by_mpfr = doubt;
  e.distance = distance;
  e.reference_bad = !(relative_error(y, v) <= kReferenceBound);
  mpfr_clear(v);
  return e;
}

// The float nearest k pi / 4 (k = 1, 2, 3, 4), from a 128-bit value of pi.
float quarter_pi_multiple(int k) {
  mpfr_t p;
  mpfr_init2(p, kAccurateBits);
  mpfr_const_pi(p, MPFR_RNDN);
  mpfr_mul_si(p, p, k, MPFR_RNDN);
  mpfr_div_2si(p, p, 2, MPFR_RNDN);
  mpfr_t r;
  mpfr_init2(r, 24);
  mpfr_set(r, p, MPFR_RNDN);
  const float f = float_of_24_bits(r);
  mpfr_clear(r);
  mpfr_clear(p);
  return f;
}

struct Angles {
  float quarter_pi = quarter_pi_multiple(1);
  float half_pi = quarter_pi_multiple(2);
  float three_quarter_pi = quarter_pi_multiple(3);
  float pi = quarter_pi_multiple(4);
};
const Angles& angles() {
  static const Angles a;
  return a;
}

// The special arguments of each function (C's rules; NaN aside).
std::optional<Expected> sin_special(float x) {
  if (is_infinite(x)) return domain_error();
  if (is_zero(x)) return plain(x);
  return std::nullopt;
}
std::optional<Expected> cos_special(float x) {
  if (is_infinite(x)) return domain_error();
  if (is_zero(x)) return plain(1.0f);
  return std::nullopt;
}
std::optional<Expected> asin_special(float x) {
  if (beyond_one(x)) return domain_error();
  if (is_zero(x)) return plain(x);
  return std::nullopt;
}
std::optional<Expected> acos_special(float x) {
  if (beyond_one(x)) return domain_error();
  if (x == 1.0f) return plain(0.0f);
  return std::nullopt;
}
std::optional<Expected> exp_special(float x) {
  if (is_infinite(x)) return plain(is_negative(x) ? 0.0f : kInfinity);
  return std::nullopt;
}
std::optional<Expected> log_special(float x) {
  if (is_zero(x)) return Expected{-kInfinity, kDivideByZero, kDivideByZero, false, false, kNoEdge};
  if (is_negative(x)) return domain_error();
  if (is_infinite(x)) return plain(kInfinity);
  if (x == 1.0f) return plain(0.0f);
  return std::nullopt;
}

}  // namespace

const OneArgument kOneArgument[7] = {
    {"sin", prep::sin32, [](double x) { return std::sin(x); }, mpfr_sin, sin_special},
    {"cos", prep::cos32, [](double x) { return std::cos(x); }, mpfr_cos, cos_special},
    {"tan", prep::tan32, [](double x) { return std::tan(x); }, mpfr_tan, sin_special},
    {"asin", prep::asin32, [](double x) { return std::asin(x); }, mpfr_asin, asin_special},
    {"acos", prep::acos32, [](double x) { return std::acos(x); }, mpfr_acos, acos_special},
    {"exp", prep::exp32, [](double x) { return std::exp(x); }, mpfr_exp, exp_special},
    {"log", prep::log32, [](double x) { return std::log(x); }, mpfr_log, log_special},
};

void release_thread_caches() {
  mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
}

Expected expect(const OneArgument& f, float x, bool verify) {
  if (is_nan(x)) return nan_from(x);
  if (const std::optional<Expected> e = f.special(x)) return *e;
  // The conversion is exact in the IEEE setting, also for a subnormal x.
  return decide(f.reference(static_cast<double>(x)), {f.mpfr, nullptr, x, 0.0f}, verify);
}

Expected expect_atan2(float y, float x, bool verify) {
  if (is_nan(y) || is_nan(x)) return nan_from(y, x);
  const Angles& a = angles();
  const auto signed_like_y = [&](float v) { return is_negative(y) ? -v : v; };
  const bool left = is_negative(x);  // x < 0, or -0 and -infinity
  if (is_zero(y)) return plain(signed_like_y(left ? a.pi : 0.0f));
  if (is_infinite(y)) {
    if (!is_infinite(x)) return plain(signed_like_y(a.half_pi));
    return plain(signed_like_y(left ? a.three_quarter_pi : a.quarter_pi));
  }
  if (is_infinite(x)) return plain(signed_like_y(left ? a.pi : 0.0f));
  if (is_zero(x)) return plain(signed_like_y(a.half_pi));
  return decide(std::atan2(static_cast<double>(y), static_cast<double>(x)),
                {nullptr, mpfr_atan2, y, x}, verify);
}

}  // namespace check
