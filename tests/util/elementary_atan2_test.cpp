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

TEST(Atan2_32, WithinOneUlpInEveryQuadrantAndScale) {
  std::mt19937 gen(20261221);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> scale(-40, 40);
  double worst = 0;
  for (int n = 0; n < 2000000; ++n) {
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
    EXPECT_EQ(std::bit_cast<std::uint32_t>(atan2_32(c[0], c[1])),
              std::bit_cast<std::uint32_t>(std::atan2(c[0], c[1])))
        << c[0] << ", " << c[1];
  }
  EXPECT_TRUE(std::isnan(atan2_32(std::numeric_limits<float>::quiet_NaN(), 1.0f)));
  EXPECT_TRUE(std::isnan(atan2_32(1.0f, std::numeric_limits<float>::quiet_NaN())));
}

// Each lane of the vector form gives the bits of the scalar function.
TEST(ElementaryLanes, Atan2GivesTheBitsOfTheScalarFunction) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const float inf = std::numeric_limits<float>::infinity();
  for (int n = 0; n < 20000; ++n) {
    lanes::Pack<lanes::f8, 2> y, x;
    for (int g = 0; g < 2; ++g) {
      for (int l = 0; l < 8; ++l) {
        y.v[g][l] = std::ldexp(unit(gen), n % 7 - 3);
        x.v[g][l] = unit(gen);
      }
    }
    if (n == 0) {
      x.v[0][1] = 0.0f;
      y.v[0][1] = 0.0f;
      x.v[0][2] = -inf;
      y.v[1][3] = inf;
    }
    const lanes::Pack<lanes::f8, 2> t = lanes::atan2(y, x);
    const lanes::f8 t8 = lanes::atan2(y.v[1], x.v[1]);
    for (int g = 0; g < 2; ++g) {
      for (int l = 0; l < 8; ++l) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(t.v[g][l]),
                  std::bit_cast<std::uint32_t>(atan2_32(y.v[g][l], x.v[g][l])));
      }
    }
    for (int l = 0; l < 8; ++l) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(t8[l]), std::bit_cast<std::uint32_t>(t.v[1][l]));
    }
  }
}

}  // namespace
}  // namespace prep
