#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "prep/util/elementary.hpp"
#include "support/float_bits.hpp"
#include "support/mpfr_reference.hpp"

namespace prep {
namespace {

using test::mpfr_reference;
using test::MpfrFunction1;
using test::same_float;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kFlagsChecked = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;

using test::bits;
using test::from_bits;

// x in hexadecimal, with its bits.
std::string shown(float x) {
  char text[48];
  std::snprintf(text, sizeof text, "%a (0x%08x)", static_cast<double>(x), bits(x));
  return text;
}

using Function = float (*)(float);

struct Checked {
  Function fn;
  MpfrFunction1 reference;
  const char* name;
};
constexpr Checked kExp{exp32, mpfr_exp, "exp32"};
constexpr Checked kLog{log32, mpfr_log, "log32"};

// The value of one call and the flags it raised (all but inexact, which any
// call may raise).
struct Outcome {
  float value;
  int flags;
};

Outcome call(Function fn, float x) {
  std::feclearexcept(FE_ALL_EXCEPT);
  const volatile float r = fn(x);  // stored before the flags are read
  const int flags = std::fetestexcept(kFlagsChecked);
  return {r, flags};
}

// The flags C raises with the reference value y of fn at x: a signalling NaN
// is invalid; exp overflows to infinity and underflows to a flushed zero; log
// has a pole at 0 and is invalid below it.
int expected_flags(const Checked& f, float x, float y) {
  if (std::isnan(x)) return (bits(x) & 0x00400000u) != 0 ? 0 : FE_INVALID;  // quiet or signalling
  if (std::isinf(x)) return 0;
  if (f.fn == exp32) return std::isinf(y) ? FE_OVERFLOW : (y == 0.0f ? FE_UNDERFLOW : 0);
  if ((bits(x) & 0x7fffffffu) == 0) return FE_DIVBYZERO;  // not x == 0: DAZ
  return std::signbit(x) ? FE_INVALID : 0;
}

// Compares fn with MPFR at x, value and flags; returns whether both agree.
::testing::AssertionResult matches_mpfr(const Checked& f, float x) {
  const float want = mpfr_reference(f.reference, x);
  const Outcome got = call(f.fn, x);
  if (!same_float(got.value, want)) {
    return ::testing::AssertionFailure()
           << f.name << "(" << shown(x) << ") = " << shown(got.value) << ", MPFR " << shown(want);
  }
  const int flags = expected_flags(f, x, want);
  if (got.flags != flags) {
    return ::testing::AssertionFailure()
           << f.name << "(" << shown(x) << ") raised flags " << got.flags << ", want " << flags;
  }
  return ::testing::AssertionSuccess();
}

// Runs matches_mpfr over arguments and stops at the first few failures.
template <class Arguments>
void expect_mpfr_values(const Checked& f, Arguments&& next, int count) {
  int failures = 0;
  for (int n = 0; n < count && failures < 10; ++n) {
    const auto result = matches_mpfr(f, next());
    if (!result) ++failures;
    EXPECT_TRUE(result);
  }
}

// ---------------------------------------------------------------------------

TEST(ExpLog32, SpecialValuesAndFlags) {
  const float fmax = std::numeric_limits<float>::max();
  const float tiny = from_bits(1);                  // 2^-149
  const float signalling = from_bits(0x7f800001u);  // a signalling NaN
  struct Case {
    const Checked& f;
    float x;
    float expected;
    int flags;
  };
  const Case cases[] = {
      {kExp, kNaN, kNaN, 0},
      {kExp, -kNaN, kNaN, 0},
      {kExp, signalling, kNaN, FE_INVALID},
      {kExp, kInf, kInf, 0},
      {kExp, -kInf, 0.0f, 0},
      {kExp, 0.0f, 1.0f, 0},
      {kExp, -0.0f, 1.0f, 0},
      {kExp, tiny, 1.0f, 0},
      {kExp, -tiny, 1.0f, 0},
      {kExp, 1.0f, 0x1.5bf0a8p+1f, 0},
      {kExp, 100.0f, kInf, FE_OVERFLOW},
      {kExp, fmax, kInf, FE_OVERFLOW},
      {kExp, -100.0f, 0.0f, FE_UNDERFLOW},
      {kExp, -fmax, 0.0f, FE_UNDERFLOW},
      {kLog, kNaN, kNaN, 0},
      {kLog, -kNaN, kNaN, 0},
      {kLog, signalling, kNaN, FE_INVALID},
      {kLog, kInf, kInf, 0},
      {kLog, -kInf, kNaN, FE_INVALID},
      {kLog, 0.0f, -kInf, FE_DIVBYZERO},
      {kLog, -0.0f, -kInf, FE_DIVBYZERO},
      {kLog, -tiny, kNaN, FE_INVALID},
      {kLog, -1.0f, kNaN, FE_INVALID},
      {kLog, -fmax, kNaN, FE_INVALID},
      {kLog, 1.0f, 0.0f, 0},
      {kLog, 2.0f, 0x1.62e43p-1f, 0},
      {kLog, tiny, -0x1.9d1da0p+6f, 0},
      {kLog, fmax, 0x1.62e430p+6f, 0},
  };
  for (const Case& c : cases) {
    const Outcome got = call(c.f.fn, c.x);
    EXPECT_TRUE(same_float(got.value, c.expected))
        << c.f.name << "(" << shown(c.x) << ") = " << shown(got.value);
    EXPECT_EQ(got.flags, c.flags) << c.f.name << "(" << shown(c.x) << ")";
    // The table's values are MPFR's too.
    EXPECT_TRUE(same_float(mpfr_reference(c.f.reference, c.x), c.expected))
        << c.f.name << "(" << shown(c.x) << ")";
  }
}

TEST(ExpLog32, ExactResultsRaiseNoFlag) {
  struct Case {
    Function fn;
    float x;
    std::uint32_t expected;
  };
  for (const Case& c :
       {Case{exp32, 0.0f, 0x3f800000u}, Case{exp32, -0.0f, 0x3f800000u}, Case{log32, 1.0f, 0u}}) {
    std::feclearexcept(FE_ALL_EXCEPT);
    const volatile float r = c.fn(c.x);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0) << shown(c.x);
    EXPECT_EQ(bits(r), c.expected) << shown(c.x);
  }
}

// The arguments whose exact values lie closest to a midpoint between two
// floats (distance in units of the result's last place), found by comparing
// every float argument with MPFR. The first 2 for exp and the first 30 for
// log are all the arguments that take the double-double path; the others
// lie just outside the double path's error bound.
TEST(ExpLog32, HardCases) {
  const std::uint32_t exp_cases[] = {
      0xc16912cdu,  // -0x1.d2259ap+3: 2^-28.66
      0xbbf0edf1u,  // -0x1.e1dbe2p-8: 2^-27.72
      0x377eff81u,  // 0x1.fdff02p-17: 2^-27.55
      0xbae0e25cu,  // -0x1.c1c4b8p-10: 2^-27.15
      0xb3000000u,  // -0x1p-25: 2^-27.00
      0x39c6be5bu,  // 0x1.8d7cb6p-12: 2^-26.96
      0x38e69cc1u,  // 0x1.cd3982p-14: 2^-26.89
      0x383a3ef1u,  // 0x1.747de2p-15: 2^-26.81
      0x3d1a274eu,  // 0x1.344e9cp-5: 2^-26.65
      0x40315b33u,  // 0x1.62b666p+1: 2^-26.48
      0x4001b249u,  // 0x1.036492p+1: 2^-26.33
      0x39e5bb1du,  // 0x1.cb763ap-12: 2^-26.15
      0x36fdffc1u,  // 0x1.fbff82p-18: 2^-26.12
      0x4288942bu,  // 0x1.112856p+6: 2^-26.06
      0x367bffe1u,  // 0x1.f7ffc2p-19: 2^-26.01
      0x35f7fff1u,  // 0x1.efffe2p-20: 2^-26.00
      0x356ffff9u,  // 0x1.dffff2p-21: 2^-26.00
      0x34dffffdu,  // 0x1.bffffap-22: 2^-26.00
      0x343fffffu,  // 0x1.7ffffep-23: 2^-26.00
      0x33800000u,  // 0x1p-24: 2^-26.00
      0x337fffffu,  // 0x1.fffffep-25: 2^-26.00
      0xbc2a461au,  // -0x1.548c34p-7: 2^-25.75
      0x3fe67199u,  // 0x1.cce332p+0: 2^-25.72
      0xc0781533u,  // -0x1.f02a66p+1: 2^-25.56
      0x38ad9e29u,  // 0x1.5b3c52p-14: 2^-25.43
      0xbbb70ee8u,  // -0x1.6e1ddp-8: 2^-25.40
      0x41cbf87bu,  // 0x1.97f0f6p+4: 2^-25.36
      0xc13d6631u,  // -0x1.7acc62p+3: 2^-25.27
      0x4034d02bu,  // 0x1.69a056p+1: 2^-25.18
      0x3c971aaau,  // 0x1.2e3554p-6: 2^-25.05
      0x3a7bcd08u,  // 0x1.f79a1p-11: 2^-25.05
      0x3caffe2eu,  // 0x1.5ffc5cp-6: 2^-25.03
  };
  const std::uint32_t log_cases[] = {
      0x65d890d3u,  // 0x1.b121a6p+76: 2^-34.04
      0x4c5d65a5u,  // 0x1.bacb4ap+25: 2^-33.50
      0x4d604ebeu,  // 0x1.c09d7cp+27: 2^-32.71
      0x41178febu,  // 0x1.2f1fd6p+3: 2^-31.43
      0x1f116ab8u,  // 0x1.22d57p-65: 2^-31.14
      0x66a8c860u,  // 0x1.5190cp+78: 2^-31.10
      0x3c413d3au,  // 0x1.827a74p-7: 2^-30.70
      0x6f31a8ecu,  // 0x1.6351d8p+95: 2^-30.13
      0x38dcbe38u,  // 0x1.b97c7p-14: 2^-29.85
      0x4665a9a6u,  // 0x1.cb534cp+13: 2^-29.45
      0x5ee8984eu,  // 0x1.d1309cp+62: 2^-29.40
      0x3bf86ef0u,  // 0x1.f0ddep-8: 2^-29.28
      0x79e7ec37u,  // 0x1.cfd86ep+116: 2^-29.20
      0x0dc8bba4u,  // 0x1.917748p-100: 2^-29.01
      0x2c4c24b7u,  // 0x1.98496ep-39: 2^-28.67
      0x111c87f8u,  // 0x1.390ffp-93: 2^-28.63
      0x1a8446cbu,  // 0x1.088d96p-74: 2^-28.24
      0x464d5b2bu,  // 0x1.9ab656p+13: 2^-28.21
      0x66abbd63u,  // 0x1.577ac6p+78: 2^-27.99
      0x2e492984u,  // 0x1.925308p-35: 2^-27.94
      0x4e85f412u,  // 0x1.0be824p+30: 2^-27.88
      0x29fd22f8u,  // 0x1.fa45fp-44: 2^-27.80
      0x28e3fa26u,  // 0x1.c7f44cp-46: 2^-27.80
      0x29e6126bu,  // 0x1.cc24d6p-44: 2^-27.68
      0x064cb44bu,  // 0x1.996896p-115: 2^-27.53
      0x5d800341u,  // 0x1.000682p+60: 2^-27.51
      0x62b467bau,  // 0x1.68cf74p+70: 2^-27.45
      0x07c060fau,  // 0x1.80c1f4p-112: 2^-27.44
      0x0f61ff63u,  // 0x1.c3fec6p-97: 2^-27.43
      0x54af989du,  // 0x1.5f313ap+42: 2^-27.38
      0x5f64c24au,  // 0x1.c98494p+63: 2^-27.33
      0x2423c085u,  // 0x1.47810ap-55: 2^-27.29
      0x6d1f23ebu,  // 0x1.3e47d6p+91: 2^-27.15
      0x16c5ee7au,  // 0x1.8bdcf4p-82: 2^-27.01
      0x145cb6d4u,  // 0x1.b96da8p-87: 2^-27.00
      0x7d98b8f4u,  // 0x1.3171e8p+124: 2^-26.98
      0x39c31348u,  // 0x1.86269p-12: 2^-26.87
      0x22925ad4u,  // 0x1.24b5a8p-58: 2^-26.83
      0x7405dee8u,  // 0x1.0bbddp+105: 2^-26.81
      0x1b81ab52u,  // 0x1.0356a4p-72: 2^-26.81
  };
  for (const std::uint32_t b : exp_cases) EXPECT_TRUE(matches_mpfr(kExp, from_bits(b)));
  for (const std::uint32_t b : log_cases) EXPECT_TRUE(matches_mpfr(kLog, from_bits(b)));
}

// Near 0, e^x is 1 or one of its neighbours: 1 + 2^-23 from x = 2^-24 on
// (1 + x is a midpoint, e^x lies x^2/2 above it), 1 - 2^-24 below x = -2^-25
// (where e^x lies x^2/2 above the midpoint 1 + x and rounds to 1).
TEST(Exp32, TinyArguments) {
  for (int e = -149; e <= -20; ++e) {
    const float x = std::ldexp(1.0f, e);
    for (const float a : {x, std::nextafter(x, 0.0f), std::nextafter(x, 1.0f)}) {
      EXPECT_TRUE(matches_mpfr(kExp, a));
      EXPECT_TRUE(matches_mpfr(kExp, -a));
    }
  }
  EXPECT_EQ(exp32(0x1p-24f), 1.0f + 0x1p-23f);
  EXPECT_EQ(exp32(std::nextafter(0x1p-24f, 0.0f)), 1.0f);
  EXPECT_EQ(exp32(-0x1p-25f), 1.0f);
  EXPECT_EQ(exp32(std::nextafter(-0x1p-25f, -1.0f)), 1.0f - 0x1p-24f);
}

// Around the last finite result (0x1.ffff08p+127 at x = 0x1.62e42ep+6) and
// the last normal one (0x1.00004cp-126 at x = -0x1.5d589ep+6), floats on
// both sides, with the overflow and underflow flags.
TEST(Exp32, OverflowAndFlushEdges) {
  const std::uint32_t last_finite = 0x42b17217u;
  const std::uint32_t last_normal = 0xc2aeac4fu;
  EXPECT_EQ(exp32(from_bits(last_finite)), 0x1.ffff08p+127f);
  EXPECT_EQ(exp32(from_bits(last_finite + 1)), kInf);
  EXPECT_EQ(exp32(from_bits(last_normal)), 0x1.00004cp-126f);
  EXPECT_EQ(bits(exp32(from_bits(last_normal + 1))), 0u);
  for (const std::uint32_t edge : {last_finite, last_normal}) {
    for (std::uint32_t b = edge - 4096; b <= edge + 4096; ++b) {
      EXPECT_TRUE(matches_mpfr(kExp, from_bits(b)));
    }
  }
  // Everything past the edges to the ends of the evaluated range (89 and
  // -87.5) and beyond, every 97th float.
  for (std::uint32_t b = last_finite; b <= 0x42b40000u; b += 97) {
    EXPECT_TRUE(matches_mpfr(kExp, from_bits(b)));
  }
  for (std::uint32_t b = last_normal; b <= 0xc2b00000u; b += 97) {
    EXPECT_TRUE(matches_mpfr(kExp, from_bits(b)));
  }
}

// Subnormal arguments of log: the powers of two, their neighbours, and
// random bit patterns, whose values the function must take from the bits
// (denormals-are-zero holds here).
TEST(Log32, SubnormalArguments) {
  for (std::uint32_t b = 1; b < 0x00800000u; b <<= 1) {
    for (const std::uint32_t n : {b | (b >> 1), b, b + 1, 2 * b - 1}) {
      EXPECT_TRUE(matches_mpfr(kLog, from_bits(n)));
    }
  }
  std::mt19937 gen(14);
  std::uniform_int_distribution<std::uint32_t> subnormal(1, 0x007fffffu);
  expect_mpfr_values(
      kLog, [&] { return from_bits(subnormal(gen)); }, 50000);
}

// A million arguments of each function, compared with MPFR. exp: bit
// patterns of both signs from 2^-26 to 104 (above 89 it overflows, below
// -87.5 it flushes), values uniform over [-104, 89], tiny arguments, and
// any bit pattern. log: any positive bit pattern (all orders of magnitude,
// the subnormals among them), floats within 2^20 ulps of 1, values uniform
// over [1/2, 2], and any bit pattern.
TEST(Exp32, AMillionArgumentsAgainstMpfr) {
  std::mt19937 gen(1);
  std::uniform_int_distribution<std::uint32_t> moderate(0x32800000u, 0x42d00000u);
  std::uniform_int_distribution<std::uint32_t> small(0, 0x33000000u);
  std::uniform_int_distribution<std::uint32_t> any;
  std::uniform_real_distribution<float> range(-104.0f, 89.0f);
  std::uniform_int_distribution<int> pick(0, 19);
  expect_mpfr_values(
      kExp,
      [&] {
        const int p = pick(gen);
        const std::uint32_t sign = (any(gen) & 1u) << 31;
        if (p < 12) return from_bits(moderate(gen) | sign);
        if (p < 16) return range(gen);
        if (p < 19) return from_bits(small(gen) | sign);
        return from_bits(any(gen));
      },
      1000000);
}

TEST(Log32, AMillionArgumentsAgainstMpfr) {
  std::mt19937 gen(2);
  std::uniform_int_distribution<std::uint32_t> positive(1, 0x7f7fffffu);
  std::uniform_int_distribution<std::uint32_t> near_one(0x3f800000u - (1u << 20),
                                                        0x3f800000u + (1u << 20));
  std::uniform_int_distribution<std::uint32_t> any;
  std::uniform_real_distribution<float> range(0.5f, 2.0f);
  std::uniform_int_distribution<int> pick(0, 19);
  expect_mpfr_values(
      kLog,
      [&] {
        const int p = pick(gen);
        if (p < 10) return from_bits(positive(gen));
        if (p < 15) return from_bits(near_one(gen));
        if (p < 19) return range(gen);
        return from_bits(any(gen));
      },
      1000000);
}

// The results do not depend on flush-to-zero and denormals-are-zero: the
// same bits with both off, for random arguments and subnormal ones.
TEST(ExpLog32, SameBitsWithoutFlushToZero) {
  std::mt19937 gen(3);
  std::uniform_int_distribution<std::uint32_t> any;
  std::uniform_int_distribution<std::uint32_t> subnormal(0, 0x007fffffu);
  std::uniform_int_distribution<std::uint32_t> exp_range(0, 0x42d00000u);
  for (int n = 0; n < 100000; ++n) {
    const std::uint32_t sign = (any(gen) & 1u) << 31;
    for (const float x : {from_bits(any(gen)), from_bits(subnormal(gen) | sign),
                          from_bits(exp_range(gen) | sign)}) {
      const float e = exp32(x);
      const float l = log32(x);
      const test::WithoutFlushToZero plain;
      ASSERT_TRUE(same_float(exp32(x), e)) << shown(x);
      ASSERT_TRUE(same_float(log32(x), l)) << shown(x);
    }
  }
}

}  // namespace
}  // namespace prep
