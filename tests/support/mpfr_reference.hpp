// Reference values of the float functions by MPFR: the exact value rounded
// to 24 bits, to nearest with ties to even, with an unbounded exponent; then
// a value below 2^-126 in magnitude is a zero of its sign and one of 2^128 or
// more an infinity (the flush rule of the float functions).
#pragma once

#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace prep::test {

// An MPFR number holding the float x exactly (built from its bits, so that
// denormals-are-zero does not take a subnormal x as zero).
class MpfrFloat {
 public:
  explicit MpfrFloat(float x) {
    mpfr_init2(v_, 24);
    const std::uint32_t b = std::bit_cast<std::uint32_t>(x);
    const bool negative = (b >> 31) != 0;
    const std::uint32_t e = (b >> 23) & 0xffu;
    const std::uint32_t m = b & 0x7fffffu;
    if (e == 0xffu) {
      if (m != 0) {
        mpfr_set_nan(v_);
      } else {
        mpfr_set_inf(v_, negative ? -1 : 1);
      }
    } else if (e == 0 && m == 0) {
      mpfr_set_zero(v_, negative ? -1 : 1);
    } else {
      const long significand = static_cast<long>(e == 0 ? m : (m | 0x800000u));
      const long exponent = e == 0 ? -149 : static_cast<long>(e) - 150;
      mpfr_set_si_2exp(v_, negative ? -significand : significand, exponent, MPFR_RNDN);
    }
  }
  ~MpfrFloat() { mpfr_clear(v_); }
  MpfrFloat(const MpfrFloat&) = delete;
  MpfrFloat& operator=(const MpfrFloat&) = delete;
  mpfr_srcptr get() const { return v_; }

 private:
  mpfr_t v_;
};

// The float of a 24-bit MPFR result under the flush rule.
inline float float_of_24_bits(mpfr_srcptr r) {
  if (mpfr_nan_p(r)) return std::numeric_limits<float>::quiet_NaN();
  const double d = mpfr_get_d(r, MPFR_RNDN);  // exact: 24 bits, far inside the double range
  if (std::fabs(d) < 0x1p-126) return std::signbit(d) ? -0.0f : 0.0f;
  if (std::fabs(d) >= 0x1p128) {
    return std::signbit(d) ? -std::numeric_limits<float>::infinity()
                           : std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(d);
}

using MpfrFunction1 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using MpfrFunction2 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

// The correctly rounded float value of fn at x, e.g. mpfr_reference(mpfr_sin, x).
inline float mpfr_reference(MpfrFunction1 fn, float x) {
  const MpfrFloat a(x);
  mpfr_t r;
  mpfr_init2(r, 24);
  fn(r, a.get(), MPFR_RNDN);
  const float f = float_of_24_bits(r);
  mpfr_clear(r);
  return f;
}

// The same for a function of two arguments, e.g. mpfr_reference(mpfr_atan2, y, x).
inline float mpfr_reference(MpfrFunction2 fn, float y, float x) {
  const MpfrFloat a(y);
  const MpfrFloat b(x);
  mpfr_t r;
  mpfr_init2(r, 24);
  fn(r, a.get(), b.get(), MPFR_RNDN);
  const float f = float_of_24_bits(r);
  mpfr_clear(r);
  return f;
}

// Whether two floats are the same, NaNs of any payload counting as the same.
inline bool same_float(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

}  // namespace prep::test
