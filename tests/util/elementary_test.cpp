/*
 * Measures the scalar asin32 and atan2_32 against double-precision library results, then holds the
 * lane forms to the scalar results bit for bit. Accuracy in units of the last place is checked on
 * the scalars alone, through ulps; the lane test needs no error bound because equal bits carry the
 * same error. Special inputs such as signed zeros, infinities and NaN are compared by bit pattern
 * or with isnan, since an ordinary comparison hides the sign of zero and fails on NaN.
 */
#include "prep/util/elementary.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

// The vector forms are called directly here.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace prep {
namespace {

// Distance of r from the exact value (a double reference) in units of the
// last place of the float nearest the exact value.
double ulps(float r, double exact) {
  const float nearest = static_cast<float>(exact);
  // The spacing is taken upwards from the magnitude, so negative values measure like positive
  // ones. For an exact value of 1.0 the unit is 2^-23, for 0.75 it is 2^-24. At zero it is the
  // smallest subnormal, which keeps the divisor above zero.
  const float next = std::nextafter(std::fabs(nearest), std::numeric_limits<float>::infinity());
  return std::fabs(static_cast<double>(r) - exact) /
         (static_cast<double>(next) - std::fabs(static_cast<double>(nearest)));
}

TEST(Asin32, WithinOneUlpAcrossTheDomain) {
  // Every 997th float of [0, 1] and the same negated, with both ends of each
  // branch of the computation.
  double worst = 0;
  // Bit patterns of non-negative floats rise with their values, so counting up to 0x3f800000, the
  // pattern of 1.0f, walks through [0, 1] in order.
  for (std::uint32_t b = 0; b <= 0x3f800000u; b += 997) {
    for (const float x : {std::bit_cast<float>(b), -std::bit_cast<float>(b)}) {
      worst = std::max(worst, ulps(asin32(x), std::asin(static_cast<double>(x))));
    }
  }
  // 0x3f800000 is not a multiple of 997, so the loop above steps over 1.0; it has to be listed
  // here.
  for (const float x : {0.5f, std::nextafter(0.5f, 1.0f), std::nextafter(0.5f, 0.0f), 1.0f, -1.0f,
                        std::nextafter(1.0f, 0.0f), 1e-30f}) {
    worst = std::max(worst, ulps(asin32(x), std::asin(static_cast<double>(x))));
  }
  EXPECT_LT(worst, 1.0);
}

TEST(Asin32, SignedZeroAndValuesOutsideTheDomain) {
  EXPECT_EQ(std::bit_cast<std::uint32_t>(asin32(-0.0f)), 0x80000000u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(asin32(0.0f)), 0u);
  EXPECT_TRUE(std::isnan(asin32(std::nextafter(1.0f, 2.0f))));
  EXPECT_TRUE(std::isnan(asin32(-2.0f)));
  EXPECT_TRUE(std::isnan(asin32(std::numeric_limits<float>::quiet_NaN())));
}

TEST(Atan2_32, WithinOneUlpInEveryQuadrantAndScale) {
  std::mt19937 gen(20261221);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> scale(-40, 40);
  double worst = 0;
  for (int n = 0; n < 2000000; ++n) {
    // Scaling by 2^-40 to 2^40 separately for y and x makes very large and very small quotients as
    // common as those near 1.
    const float y = std::ldexp(unit(gen), scale(gen));
    const float x = std::ldexp(unit(gen), scale(gen));
    worst = std::max(worst, ulps(atan2_32(y, x), std::atan2(static_cast<double>(y), x)));
  }
  EXPECT_LT(worst, 1.0);
}

TEST(Atan2_32, ZerosAndInfinitiesAsTheStandardFunction) {
  const float inf = std::numeric_limits<float>::infinity();
  const float cases[][2] = {{0.0f, 0.0f},  {-0.0f, 0.0f}, {0.0f, -0.0f}, {-0.0f, -0.0f},
                            {1.0f, 0.0f},  {-1.0f, 0.0f}, {0.0f, -1.0f}, {-0.0f, -1.0f},
                            {inf, inf},    {inf, -inf},   {-inf, inf},   {-inf, -inf},
                            {1.0f, -inf},  {-1.0f, -inf}, {1.0f, inf},   {inf, 1.0f},
                            {-inf, -1.0f}, {1.0f, 1.0f},  {-1.0f, -1.0f}};
  for (const auto& c : cases) {
    // The bits tell 0 from -0: both arguments zero give 0 or pi by the sign of x, with the sign of
    // y.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(atan2_32(c[0], c[1])),
              std::bit_cast<std::uint32_t>(std::atan2(c[0], c[1])))
        << c[0] << ", " << c[1];
  }
  EXPECT_TRUE(std::isnan(atan2_32(std::numeric_limits<float>::quiet_NaN(), 1.0f)));
  EXPECT_TRUE(std::isnan(atan2_32(1.0f, std::numeric_limits<float>::quiet_NaN())));
}

// Each lane of the vector forms gives the bits of the scalar function.
TEST(ElementaryLanes, GiveTheBitsOfTheScalarFunctions) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_real_distribution<float> half(-0.5f, 0.5f);
  const float inf = std::numeric_limits<float>::infinity();
  for (int n = 0; n < 20000; ++n) {
    lanes::Pack<lanes::f8, 2> y, x, a;
    for (int g = 0; g < 2; ++g) {
      for (int l = 0; l < 8; ++l) {
        // y is scaled by 2^-3 to 2^3 as n runs while x stays within one, so both |y| < |x| and |y|
        // > |x| turn up among the lanes.
        y.v[g][l] = std::ldexp(unit(gen), n % 7 - 3);
        x.v[g][l] = unit(gen);
        a.v[g][l] = half(gen);
      }
    }
    // The first round mixes zeros and infinities with ordinary lanes, so a special case in one
    // lane must leave its neighbours unchanged.
    if (n == 0) {
      x.v[0][1] = 0.0f;
      y.v[0][1] = 0.0f;
      x.v[0][2] = -inf;
      y.v[1][3] = inf;
    }
    const lanes::Pack<lanes::f8, 2> t = lanes::atan2(y, x);
    const lanes::Pack<lanes::f8, 2> s = lanes::asin_small(a);
    // The single-vector overload gets the second group alone and must agree with that group of the
    // pair.
    const lanes::f8 t8 = lanes::atan2(y.v[1], x.v[1]);
    for (int g = 0; g < 2; ++g) {
      for (int l = 0; l < 8; ++l) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(t.v[g][l]),
                  std::bit_cast<std::uint32_t>(atan2_32(y.v[g][l], x.v[g][l])));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(s.v[g][l]),
                  std::bit_cast<std::uint32_t>(asin32(a.v[g][l])));
      }
    }
    for (int l = 0; l < 8; ++l) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(t8[l]), std::bit_cast<std::uint32_t>(t.v[1][l]));
    }
  }
}

}  // namespace
}  // namespace prep
