/*
 * Checks the arithmetic that takes a float argument to a correctly rounded float result, at inputs
 * where one unit in the last place changes the answer. Exact sums and products build double-double
 * values, which must then round to float by the sign of their low part when the high part is a
 * tie. A plain double is rounded only if its error, counted in units of its last place, cannot
 * cross a rounding edge. Results too small for a normal float become signed zeros.
 */
#include "prep/util/elementary_core.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "support/float_bits.hpp"

namespace prep::elementary {
namespace {

using test::bits;

TEST(DoubleDouble, ProductsAndSumsAreExact) {
  // a * b and a + b as pairs, compared with exact integer arithmetic on
  // values of 26 to 53 bits.
  const double a = 9007199254740991.0;  // 2^53 - 1
  const double b = 94906267.0;          // 27 bits
  const DD p = two_prod(a, b);
  // The product needs 80 bits, so p.hi rounds it to a multiple of 2^27 and p.lo must hold the
  // remaining 39311461.
  const unsigned __int128 exact = static_cast<unsigned __int128>(9007199254740991ull) * 94906267ull;
  const auto hi = static_cast<unsigned __int128>(p.hi);
  const auto lo = static_cast<__int128>(p.lo);
  EXPECT_EQ(static_cast<__int128>(hi) + lo, static_cast<__int128>(exact));
  const DD s = two_sum(1.0, 0x1p-80);
  EXPECT_EQ(s.hi, 1.0);
  EXPECT_EQ(s.lo, 0x1p-80);
}

TEST(DoubleDouble, DivisionAndRootReachAbout2ToMinus100) {
  // 1/3 and sqrt(2) against their known double-double digits.
  const DD third = dd_div({1.0, 0.0}, {3.0, 0.0});
  // The leading 1 cancels, so back.hi is the error itself.
  const DD back = dd_sub(dd_mul(third, 3.0), {1.0, 0.0});
  EXPECT_LT(std::fabs(back.hi), 0x1p-104);
  const DD r = dd_sqrt({2.0, 0.0});
  const DD sq = dd_sub(dd_mul(r, r), {2.0, 0.0});
  EXPECT_LT(std::fabs(sq.hi), 0x1p-102);
}

TEST(RoundToFloat, FlushesResultsThatRoundBelowTheNormalRange) {
  const float fmin = std::numeric_limits<float>::min();
  struct Case {
    double y;
    float expected;
  };
  const Case cases[] = {
      {0x1p-126, fmin},
      {kFlushEdge, fmin},  // the tie goes to the even 2^-126
      {std::nextafter(kFlushEdge, 0.0), 0.0f},
      {-std::nextafter(kFlushEdge, 1.0), -fmin},
      {0x1p-127, 0.0f},
      {-0x1p-140, -0.0f},
      {0x1p-1000, 0.0f},
      {0.0, 0.0f},
      {-0.0, -0.0f},
      {1.0 + 0x1p-24, 1.0f},  // tie to even
      {1.0 + 0x1p-24 + 0x1p-52, 1.0f + 0x1p-23f},
      {0x1p128, std::numeric_limits<float>::infinity()},
  };
  for (const Case& c : cases) {
    // Bits tell -0 from 0, and a subnormal from zero, which == would not under denormals-are-zero.
    EXPECT_EQ(bits(round_to_float(c.y)), bits(c.expected)) << c.y;
  }
}

TEST(RoundToFloat, RaisesUnderflowOnlyWhenItFlushes) {
  // The results go to a volatile so that the arithmetic happens before the
  // flags are read.
  volatile float sink = 0;
  std::feclearexcept(FE_ALL_EXCEPT);
  sink = round_to_float(0x1p-126);
  sink = round_to_float(0.0);
  // Flags are sticky, so this check has to precede the call that flushes.
  EXPECT_FALSE(std::fetestexcept(FE_UNDERFLOW));
  sink = round_to_float(0x1p-130);
  EXPECT_TRUE(std::fetestexcept(FE_UNDERFLOW));
  EXPECT_EQ(sink, 0.0f);
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(RoundToFloat, DoubleDoubleOnAMidpointFollowsTheLowPart) {
  const double mid = 1.0 + 0x1p-24;
  EXPECT_EQ(round_to_float(DD{mid, 0x1p-80}), 1.0f + 0x1p-23f);
  EXPECT_EQ(round_to_float(DD{mid, -0x1p-80}), 1.0f);
  EXPECT_EQ(round_to_float(DD{-mid, -0x1p-80}), -(1.0f + 0x1p-23f));
  EXPECT_EQ(round_to_float(DD{kFlushEdge, -0x1p-200}), 0.0f);
  // The tie would go to the even 1 + 2^-22; the negative low part must pull it down to 1 + 2^-23.
  const double odd_mid = 1.0 + 3 * 0x1p-24;  // a tie would go up
  EXPECT_EQ(round_to_float(DD{odd_mid, -0x1p-80}), 1.0f + 0x1p-23f);
}

TEST(RoundIfSure, RefusesOnlyWithinTheBoundOfAnEdge) {
  const double mid = 1.0 + 0x1p-24;
  const double ulp = 0x1p-52;
  float r = 0;
  // An error of 8 units still reaches the midpoint from here; from 9 units away it cannot.
  EXPECT_FALSE(round_if_sure(mid + 8 * ulp, 8, r));
  EXPECT_TRUE(round_if_sure(mid + 9 * ulp, 8, r));
  EXPECT_EQ(r, 1.0f + 0x1p-23f);
  EXPECT_TRUE(round_if_sure(mid - 9 * ulp, 8, r));
  EXPECT_EQ(r, 1.0f);
  EXPECT_TRUE(round_if_sure(1.0, 8, r));  // a float itself, at a power of two
  EXPECT_EQ(r, 1.0f);
  EXPECT_FALSE(round_if_sure(std::nextafter(kFlushEdge, 1.0), 8, r));
  EXPECT_TRUE(round_if_sure(0x1p-127, 8, r));
  EXPECT_EQ(bits(r), 0u);
}

TEST(Widen, KeepsSubnormalsUnderDenormalsAreZero) {
  // The tests run with denormals-are-zero set.
  const float sub = std::bit_cast<float>(0x00000005u);
  EXPECT_EQ(widen(sub), 5 * 0x1p-149);
  EXPECT_EQ(widen(-sub), -5 * 0x1p-149);
  EXPECT_EQ(widen(std::bit_cast<float>(0x007fffffu)), 0x7fffff * 0x1p-149);
  EXPECT_TRUE(std::signbit(widen(-0.0f)));
  EXPECT_EQ(widen(1.5f), 1.5);
  EXPECT_TRUE(std::isinf(widen(std::numeric_limits<float>::infinity())));
}

TEST(UnitsFor, CoversTheRelativeBound) {
  // A relative 2^-50 is at most 8 units of 2^-52 for values below 2, and the expected count is one
  // more; likewise 2^-53 gives 1 + 1.
  EXPECT_EQ(units_for(0x1p-50), 9);
  EXPECT_EQ(units_for(0x1p-53), 2);
}

}  // namespace
}  // namespace prep::elementary
