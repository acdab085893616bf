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
  const float next = std::nextafter(std::fabs(nearest), std::numeric_limits<float>::infinity());
  return std::fabs(static_cast<double>(r) - exact) /
         (static_cast<double>(next) - std::fabs(static_cast<double>(nearest)));
}

TEST(Asin32, WithinOneUlpAcrossTheDomain) {
  // Every 997th float of [0, 1] and the same negated, with both ends of each
  // branch of the computation.
  double worst = 0;
  for (std::uint32_t b = 0; b <= 0x3f800000u; b += 997) {
    for (const float x : {std::bit_cast<float>(b), -std::bit_cast<float>(b)}) {
      worst = std::max(worst, ulps(asin32(x), std::asin(static_cast<double>(x))));
    }
  }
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

// Each lane of the vector form gives the bits of the scalar function.
TEST(ElementaryLanes, AsinGivesTheBitsOfTheScalarFunction) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> half(-0.5f, 0.5f);
  for (int n = 0; n < 20000; ++n) {
    lanes::Pack<lanes::f8, 2> a;
    for (int g = 0; g < 2; ++g) {
      for (int l = 0; l < 8; ++l) a.v[g][l] = half(gen);
    }
    const lanes::Pack<lanes::f8, 2> s = lanes::asin_small(a);
    for (int g = 0; g < 2; ++g) {
      for (int l = 0; l < 8; ++l) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(s.v[g][l]),
                  std::bit_cast<std::uint32_t>(asin32(a.v[g][l])));
      }
    }
  }
}

}  // namespace
}  // namespace prep
