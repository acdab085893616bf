#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "prep/util/elementary.hpp"
#include "prep/util/elementary_trig_paths.hpp"
#include "prep/util/elementary_trig_reduction.hpp"
#include "support/float_bits.hpp"
#include "support/mpfr_reference.hpp"

namespace prep::elementary {
namespace {

using test::mpfr_reference;
using test::MpfrFloat;
using test::MpfrFunction1;
using test::same_float;

constexpr float kInf = std::numeric_limits<float>::infinity();

using test::bits;
using test::from_bits;

struct Trig {
  const char* name;
  float (*fn)(float);
  MpfrFunction1 mpfr;
  TrigFunction path;
};
const Trig kSin = {"sin32", sin32, mpfr_sin, TrigFunction::sin};
const Trig kCos = {"cos32", cos32, mpfr_cos, TrigFunction::cos};
const Trig kTan = {"tan32", tan32, mpfr_tan, TrigFunction::tan};
const Trig* const kAll[] = {&kSin, &kCos, &kTan};

// An MPFR number of 400 bits, cleared on scope exit.
class Wide {
 public:
  Wide() { mpfr_init2(v_, 400); }
  ~Wide() { mpfr_clear(v_); }
  Wide(const Wide&) = delete;
  Wide& operator=(const Wide&) = delete;
  mpfr_ptr get() { return v_; }

 private:
  mpfr_t v_;
};

// |(v - exact) / exact| for a double-double v.
double relative_error(DD v, mpfr_ptr exact) {
  Wide d;
  mpfr_sub_d(d.get(), exact, v.hi, MPFR_RNDN);
  mpfr_sub_d(d.get(), d.get(), v.lo, MPFR_RNDN);
  mpfr_div(d.get(), d.get(), exact, MPFR_RNDN);
  return std::fabs(mpfr_get_d(d.get(), MPFR_RNDN));
}

// The function's exact value at x, to 400 bits (x finite and not zero).
void exact_value(const Trig& t, float x, mpfr_ptr out) {
  const MpfrFloat a(x);
  t.mpfr(out, a.get(), MPFR_RNDN);
}

// ---------------------------------------------------------------------------
// The reduction.

TEST(TrigReduction, TwoOverPiBitsAreThoseOfMpfr) {
  Wide v;
  Wide word;
  mpfr_const_pi(v.get(), MPFR_RNDN);
  mpfr_ui_div(v.get(), 2, v.get(), MPFR_RNDN);
  for (const std::uint64_t expected : kTwoOverPiBits) {
    // The next 64 bits: shift them above the binary point, take the integer
    // part in two halves.
    mpfr_mul_2ui(v.get(), v.get(), 64, MPFR_RNDN);
    mpfr_floor(word.get(), v.get());
    mpfr_sub(v.get(), v.get(), word.get(), MPFR_RNDN);
    Wide high;
    mpfr_div_2ui(high.get(), word.get(), 32, MPFR_RNDN);
    mpfr_floor(high.get(), high.get());
    const std::uint64_t h = mpfr_get_ui(high.get(), MPFR_RNDN);
    mpfr_mul_2ui(high.get(), high.get(), 32, MPFR_RNDN);
    mpfr_sub(word.get(), word.get(), high.get(), MPFR_RNDN);
    const std::uint64_t l = mpfr_get_ui(word.get(), MPFR_RNDN);
    EXPECT_EQ((h << 32) | l, expected);
  }
}

TEST(TrigReduction, PiecesOfHalfPiAreExactEnough) {
  // C1 and C2 have 33 significant bits, so that k C1 and k C2 are exact for
  // k < 2^20; C1 + C2 + C3 and kHalfPiDD are within the stated distances of
  // pi/2.
  EXPECT_EQ(std::fmod(kHalfPiC1 * 0x1p32, 1.0), 0.0);
  EXPECT_LT(kHalfPiC1 * 0x1p32, 0x1p33);
  EXPECT_EQ(std::fmod(kHalfPiC2 * 0x1p66, 1.0), 0.0);
  EXPECT_LT(kHalfPiC2 * 0x1p66, 0x1p33);
  Wide half_pi;
  Wide d;
  mpfr_const_pi(half_pi.get(), MPFR_RNDN);
  mpfr_div_2ui(half_pi.get(), half_pi.get(), 1, MPFR_RNDN);
  mpfr_sub_d(d.get(), half_pi.get(), kHalfPiC1, MPFR_RNDN);
  mpfr_sub_d(d.get(), d.get(), kHalfPiC2, MPFR_RNDN);
  mpfr_sub_d(d.get(), d.get(), kHalfPiC3, MPFR_RNDN);
  EXPECT_LT(std::fabs(mpfr_get_d(d.get(), MPFR_RNDN)), std::exp2(-122.8));
  EXPECT_LT(relative_error(kHalfPiDD, half_pi.get()), std::exp2(-109.5));
  Wide two_over_pi;
  mpfr_const_pi(two_over_pi.get(), MPFR_RNDN);
  mpfr_ui_div(two_over_pi.get(), 2, two_over_pi.get(), MPFR_RNDN);
  EXPECT_EQ(kTwoOverPi, mpfr_get_d(two_over_pi.get(), MPFR_RNDN));
}

// Positive floats that come closest to a multiple of pi/2 for their
// magnitude (an exhaustive search over the floats): the closest of all,
// the closest below 2^20, pi/2, pi and 3pi/2 rounded, and others spread over
// the exponents, with the largest float.
constexpr float kNearMultiplesOfHalfPi[] = {
    0x1.f37c8ap+95f,  0x1.f9cbe2p+7f,   0x1.921fb6p+0f,  0x1.921fb6p+1f,   0x1.2d97c8p+2f,
    0x1.47d0fep+34f,  0x1.17cc5p+11f,   0x1.9a48dep+15f, 0x1.04ccbcp+19f,  0x1.4ac55cp+21f,
    0x1.4665d2p+25f,  0x1.27a94ap+29f,  0x1.628d4cp+40f, 0x1.13093p+76f,   0x1.32ede2p+85f,
    0x1.b08c4ap+111f, 0x1.fe037ap+125f, 0x1.7b9b4p+127f, 0x1.fffffep+127f,
};

// Checks a reduction of a: the quadrant q must be that of an integer k with
// |a - k pi/2| <= pi/4 (1 + 2^-30), and r within `bound` of a - k pi/2.
void expect_reduction(float a, const QuarterTurns& t, double bound, const char* which) {
  Wide half_pi;
  Wide k;
  Wide r;
  mpfr_const_pi(half_pi.get(), MPFR_RNDN);
  mpfr_div_2ui(half_pi.get(), half_pi.get(), 1, MPFR_RNDN);
  const MpfrFloat x(a);
  // The integer of quadrant q nearest a 2/pi.
  mpfr_div(k.get(), x.get(), half_pi.get(), MPFR_RNDN);
  mpfr_sub_ui(k.get(), k.get(), static_cast<unsigned long>(t.quadrant), MPFR_RNDN);
  mpfr_div_2ui(k.get(), k.get(), 2, MPFR_RNDN);
  mpfr_round(k.get(), k.get());
  mpfr_mul_2ui(k.get(), k.get(), 2, MPFR_RNDN);
  mpfr_add_ui(k.get(), k.get(), static_cast<unsigned long>(t.quadrant), MPFR_RNDN);
  mpfr_mul(r.get(), k.get(), half_pi.get(), MPFR_RNDN);
  mpfr_sub(r.get(), x.get(), r.get(), MPFR_RNDN);
  EXPECT_LE(std::fabs(mpfr_get_d(r.get(), MPFR_RNDN)), 0x1.921fb54442d18p-1 * (1 + 0x1p-30))
      << which << " quadrant " << t.quadrant << " of " << std::hexfloat << a;
  EXPECT_LT(relative_error(t.r, r.get()), bound) << which << " " << std::hexfloat << a;
}

TEST(TrigReduction, RemaindersAgainstMpfr) {
  std::vector<float> args(std::begin(kNearMultiplesOfHalfPi), std::end(kNearMultiplesOfHalfPi));
  std::mt19937 gen(314159);
  std::uniform_int_distribution<std::uint32_t> above_2_to_minus_24(0x33800000u, 0x7f7fffffu);
  std::uniform_real_distribution<float> common(0.7f, 40.0f);
  for (int n = 0; n < 20000; ++n) {
    args.push_back(from_bits(above_2_to_minus_24(gen)));
    args.push_back(common(gen));
  }
  for (const float a : args) {
    expect_reduction(a, reduce_quarter_turns(bits(a)), 0x1p-103, "integer");
    if (a > 0x1.921fb6p-1f && a < kCodyWaiteEnd) {
      expect_reduction(a, reduce_cody_waite(a), 0x1p-74, "Cody-Waite");
    }
  }
}

// ---------------------------------------------------------------------------
// The functions.

// fn(x) is MPFR's correctly rounded value.
void expect_against_mpfr(const Trig& t, float x) {
  EXPECT_TRUE(same_float(t.fn(x), mpfr_reference(t.mpfr, x)))
      << t.name << "(" << std::hexfloat << x << ") = " << t.fn(x) << ", not "
      << mpfr_reference(t.mpfr, x);
}

// The quick and the accurate path keep their error bounds at x (normal).
void expect_paths_within_bounds(const Trig& t, float x) {
  Wide exact;
  exact_value(t, x, exact.get());
  EXPECT_LT(relative_error({trig_quick(t.path, x), 0.0}, exact.get()), kTrigQuickBound)
      << t.name << " quick path at " << std::hexfloat << x;
  EXPECT_LT(relative_error(trig_accurate(t.path, x), exact.get()), kTrigAccurateBound)
      << t.name << " accurate path at " << std::hexfloat << x;
}

// Arguments whose exact values lie closest to a midpoint between two floats
// (within 2^-26 to 2^-32 of a float's unit in the last place), from an
// exhaustive run over the floats; the largest hard ones and the hardest
// below 10.
struct HardCase {
  const Trig* t;
  float x;
};
const HardCase kHardCases[] = {
    {&kSin, 0x1.487e0cp+103f},  {&kSin, -0x1.33333p+13f},  {&kSin, 0x1.95f654p+44f},
    {&kSin, 0x1.524856p+80f},   {&kSin, 0x1.e35bc6p+7f},   {&kSin, -0x1.411b04p+63f},
    {&kSin, 0x1.b559b6p+117f},  {&kSin, 0x1.8d9d8p+73f},   {&kSin, 0x1.a3eda6p+116f},
    {&kSin, 0x1.bf908ep+68f},   {&kSin, 0x1.5bad12p+60f},  {&kSin, 0x1.6ad26ep+32f},
    {&kSin, 0x1.79dd1ep+75f},   {&kSin, 0x1.02f61p+118f},  {&kSin, 0x1.e68b32p+91f},
    {&kSin, 0x1.e7061ep-2f},    {&kSin, -0x1.9eab2ep-4f},  {&kSin, 0x1.0ca1d4p-5f},
    {&kCos, 0x1.2b9622p+67f},   {&kCos, 0x1.887814p+51f},  {&kCos, -0x1.3170fp+63f},
    {&kCos, 0x1.96344ep+117f},  {&kCos, 0x1.4555p+51f},    {&kCos, 0x1.119ae6p+115f},
    {&kCos, 0x1.e072ecp+67f},   {&kCos, 0x1.20ffccp-7f},   {&kCos, 0x1.ca46bap+44f},
    {&kCos, 0x1p-12f},          {&kCos, 0x1.8f219cp+5f},   {&kCos, -0x1.a8872ap-11f},
    {&kCos, 0x1.03b948p+21f},   {&kCos, 0x1.715668p+117f}, {&kCos, 0x1.b3a7fcp+38f},
    {&kCos, 0x1.6f1b7p+5f},     {&kCos, 0x1.1e377ap-11f},  {&kCos, 0x1.bf4e1cp-3f},
    {&kTan, 0x1.fa6748p+64f},   {&kTan, 0x1.b0e75cp+59f},  {&kTan, 0x1.02e9bap+2f},
    {&kTan, -0x1.5ce84cp+124f}, {&kTan, 0x1.296846p+111f}, {&kTan, 0x1.78b08cp+11f},
    {&kTan, 0x1.b0a5fp+47f},    {&kTan, 0x1.9b44d6p+112f}, {&kTan, -0x1.3240bcp-3f},
    {&kTan, 0x1.ccfeb2p+2f},    {&kTan, 0x1.d617b8p+110f}, {&kTan, 0x1.8858cap+116f},
    {&kTan, 0x1.3c110ap+11f},   {&kTan, 0x1.31a584p+118f}, {&kTan, 0x1.713744p-12f},
    {&kTan, 0x1.0b1ebap+81f},
};

TEST(Trig32, HardCasesAreCorrectlyRounded) {
  for (const HardCase& c : kHardCases) {
    expect_against_mpfr(*c.t, c.x);
    // The accurate path alone must settle them.
    EXPECT_TRUE(
        same_float(round_to_float(trig_accurate(c.t->path, c.x)), mpfr_reference(c.t->mpfr, c.x)))
        << c.t->name << " accurate path at " << std::hexfloat << c.x;
    expect_paths_within_bounds(*c.t, c.x);
  }
}

TEST(Trig32, ArgumentsClosestToMultiplesOfHalfPi) {
  for (const Trig* t : kAll) {
    for (const float a : kNearMultiplesOfHalfPi) {
      const float above = a < std::numeric_limits<float>::max() ? std::nextafter(a, kInf) : a;
      for (const float x : {a, -a, std::nextafter(a, 0.0f), above}) {
        expect_against_mpfr(*t, x);
        expect_paths_within_bounds(*t, x);
      }
    }
  }
}

// A mixture of arguments: uniform over (-10, 10) (the program's angles),
// random bit patterns (every magnitude, infinities and NaNs among them),
// log-uniform magnitudes between 2^-30 and 2^30, and floats within a few
// units of k pi/2 for k up to 2^20.
class Arguments {
 public:
  explicit Arguments(std::uint32_t seed) : gen_(seed) {}
  float next() {
    const std::uint32_t kind = gen_() % 10;
    if (kind < 4) return std::uniform_real_distribution<float>(-10.0f, 10.0f)(gen_);
    if (kind < 6) return from_bits(static_cast<std::uint32_t>(gen_()));
    if (kind < 8) {
      const float m = std::uniform_real_distribution<float>(1.0f, 2.0f)(gen_);
      const int e = std::uniform_int_distribution<int>(-30, 30)(gen_);
      return (gen_() & 1) != 0 ? -std::ldexp(m, e) : std::ldexp(m, e);
    }
    const double k = static_cast<double>(gen_() % (1u << 20) + 1);
    const std::uint32_t near = bits(static_cast<float>(k * 0x1.921fb54442d18p+0));
    return from_bits(near + gen_() % 5 - 2);
  }

 private:
  std::mt19937 gen_;
};

// A million arguments of the mixture against MPFR.
void expect_million_random(const Trig& t, std::uint32_t seed) {
  Arguments args(seed);
  int failures = 0;
  for (int n = 0; n < 1000000; ++n) {
    const float x = args.next();
    const float r = t.fn(x);
    const float ref = mpfr_reference(t.mpfr, x);
    if (!same_float(r, ref)) {
      ++failures;
      if (failures <= 10) {
        ADD_FAILURE() << t.name << "(" << std::hexfloat << x << ") = " << r << ", not " << ref;
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(Sin32, MillionRandomArgumentsAgreeWithMpfr) {
  expect_million_random(kSin, 1);
}
TEST(Cos32, MillionRandomArgumentsAgreeWithMpfr) {
  expect_million_random(kCos, 2);
}
TEST(Tan32, MillionRandomArgumentsAgreeWithMpfr) {
  expect_million_random(kTan, 3);
}

TEST(TrigPaths, QuickAndAccurateStayWithinTheirBounds) {
  for (const Trig* t : kAll) {
    Arguments args(4);
    int checked = 0;
    while (checked < 5000) {
      const float x = args.next();
      const std::uint32_t e = (bits(x) >> 23) & 0xffu;
      if (e == 0 || e == 0xffu) continue;  // the paths take normal floats
      expect_paths_within_bounds(*t, x);
      ++checked;
    }
  }
}

TEST(Trig32, TinyArgumentsRoundToXOrItsNeighbour) {
  // Between 2^-14 and 2^-11, sin x and tan x move from x to its neighbour
  // (below for sin, from about 2^-11.14 on; above for tan, from about
  // 2^-11.47 on); up to 2^-12, cos x from 1 to 1 - 2^-24.
  const float below_one = std::nextafter(1.0f, 0.0f);
  for (std::uint32_t b = bits(0x1p-14f); b <= bits(0x1p-11f); b += 389) {
    for (const float x : {from_bits(b), -from_bits(b)}) {
      for (const Trig* t : kAll) expect_against_mpfr(*t, x);
      const float s = sin32(x);
      EXPECT_TRUE(s == x || s == std::nextafter(x, 0.0f)) << std::hexfloat << x;
      const float ta = tan32(x);
      EXPECT_TRUE(ta == x || ta == std::nextafter(x, 2 * x)) << std::hexfloat << x;
      const float c = cos32(x);
      if (std::fabs(x) <= 0x1p-12f) {
        EXPECT_TRUE(c == 1.0f || c == below_one) << std::hexfloat << x;
      }
    }
  }
}

// Special arguments: the value (MPFR's, under the flush rule) and the flags
// other than inexact that each function raises.
struct SpecialCase {
  float x;
  int sin_flags;
  int cos_flags;
  int tan_flags;
};

constexpr float kSubnormalMin = 0x1p-149f;
constexpr float kSubnormalMax = 0x1.fffffcp-127f;
constexpr float kNormalMin = 0x1p-126f;
constexpr int kNoFlag = 0;

const SpecialCase kSpecialCases[] = {
    {0.0f, kNoFlag, kNoFlag, kNoFlag},
    {-0.0f, kNoFlag, kNoFlag, kNoFlag},
    {kInf, FE_INVALID, FE_INVALID, FE_INVALID},
    {-kInf, FE_INVALID, FE_INVALID, FE_INVALID},
    {std::numeric_limits<float>::quiet_NaN(), kNoFlag, kNoFlag, kNoFlag},
    {-std::numeric_limits<float>::quiet_NaN(), kNoFlag, kNoFlag, kNoFlag},
    // Subnormal arguments: sin x and tan x are x to 24 bits, flushed.
    {kSubnormalMin, FE_UNDERFLOW, kNoFlag, FE_UNDERFLOW},
    {-kSubnormalMin, FE_UNDERFLOW, kNoFlag, FE_UNDERFLOW},
    {kSubnormalMax, FE_UNDERFLOW, kNoFlag, FE_UNDERFLOW},
    {-0x1p-140f, FE_UNDERFLOW, kNoFlag, FE_UNDERFLOW},
    // The smallest normal arguments stay normal.
    {kNormalMin, kNoFlag, kNoFlag, kNoFlag},
    {-kNormalMin, kNoFlag, kNoFlag, kNoFlag},
    {0x1.000002p-126f, kNoFlag, kNoFlag, kNoFlag},
    {0x1p-60f, kNoFlag, kNoFlag, kNoFlag},
    // Ends of the reductions: pi/4, 2^20, the largest floats.
    {0x1.921fb4p-1f, kNoFlag, kNoFlag, kNoFlag},
    {0x1.921fb6p-1f, kNoFlag, kNoFlag, kNoFlag},
    {0x1.fffffep+19f, kNoFlag, kNoFlag, kNoFlag},
    {0x1p+20f, kNoFlag, kNoFlag, kNoFlag},
    {std::numeric_limits<float>::max(), kNoFlag, kNoFlag, kNoFlag},
    {-std::numeric_limits<float>::max(), kNoFlag, kNoFlag, kNoFlag},
    {0x1p+127f, kNoFlag, kNoFlag, kNoFlag},
    // Closest to pi/2 and to a multiple of pi/2 of all floats: tan is large.
    {0x1.921fb6p+0f, kNoFlag, kNoFlag, kNoFlag},
    {-0x1.f37c8ap+95f, kNoFlag, kNoFlag, kNoFlag},
};

// Runs the special cases with the current MXCSR setting.
void expect_special_cases() {
  for (const SpecialCase& c : kSpecialCases) {
    const int flags[] = {c.sin_flags, c.cos_flags, c.tan_flags};
    for (int f = 0; f < 3; ++f) {
      const Trig& t = *kAll[f];
      std::feclearexcept(FE_ALL_EXCEPT);
      volatile float r = t.fn(c.x);  // computed before the flags are read
      const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW);
      EXPECT_EQ(raised, flags[f]) << t.name << "(" << std::hexfloat << c.x << ")";
      const float ref = mpfr_reference(t.mpfr, c.x);
      EXPECT_TRUE(same_float(r, ref))
          << t.name << "(" << std::hexfloat << c.x << ") = " << r << ", not " << ref;
    }
  }
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(Trig32, SpecialArgumentsAndFlagsUnderFlushToZero) {
  // The tests run with flush-to-zero and denormals-are-zero set.
  ASSERT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
  expect_special_cases();
}

TEST(Trig32, SpecialArgumentsAndFlagsWithoutFlushToZero) {
  const test::WithoutFlushToZero plain;
  expect_special_cases();
}

}  // namespace
}  // namespace prep::elementary
