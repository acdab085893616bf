#include "prep/topo/terrain/roughness.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/log_capture.hpp"

namespace prep {
namespace {

using test::LogCapture;

RoughnessConstants constants() {
  LogCapture quiet;
  return roughness_constants();
}

std::uint32_t bits(float x) {
  return std::bit_cast<std::uint32_t>(x);
}

// Distance in units of the last place between two finite floats of one sign.
std::int64_t ulps(float a, float b) {
  return std::llabs(static_cast<std::int64_t>(bits(a)) - static_cast<std::int64_t>(bits(b)));
}

// Strip widths on the rotated equator of a grid with steps of 0.1 degree.
constexpr float kDs[4] = {2779.973f, 3931.4753f, 2779.973f, 3931.4753f};
constexpr float kArea = 247303984.0f;

// ---------------------------------------------------------------------------
// Constants

TEST(RoughnessConstants, BitsAndLogLine) {
  LogCapture log;
  const RoughnessConstants c = roughness_constants();
  EXPECT_EQ(log.lines(), std::vector<std::string>{" constants defined"});
  EXPECT_EQ(c.a, 6371229.0f);
  EXPECT_EQ(c.z0, 0.15f);
  EXPECT_EQ(c.cd, 0.6f);
  EXPECT_EQ(c.vk, 0.4f);
  EXPECT_EQ(bits(c.rvk2), 0x40c7ffffu);  // not 6.25: vk*vk is rounded first
  EXPECT_EQ(bits(c.rz0), 0x40d55555u);
  EXPECT_EQ(c.dmin, 1.0e-6f);
  EXPECT_EQ(bits(c.hmin), 0x3e9999bcu);
  EXPECT_EQ(c.wtamin, 1.0e-6f);
  EXPECT_EQ(bits(c.rz0 * 0.5f), 0x40555555u);
  EXPECT_EQ(bits((c.rz0 * 0.5f) * c.hmin), 0x3f80001cu);
  EXPECT_EQ(bits((c.cd * 0.5f) * c.rvk2), 0x3fefffffu);
}

// ---------------------------------------------------------------------------
// Tentative roughness

TEST(TentativeRoughness, WholeMetresOnALineOfSixSubboxes) {
  const RoughnessConstants rc = constants();
  const float sl = 23588.852f;
  struct Case {
    std::vector<float> h;
    std::int32_t expected;
  };
  const Case cases[] = {
      {{950, 850}, 36}, {{1000}, 19},    {{505, 505}, 10}, {{200, 210}, 1},
      {{310}, 1},       {{205, 225}, 1}, {{420}, 2},       {{0.5f}, 0},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(tentative_roughness(c.h, sl, 5, 2, rc), c.expected) << c.h[0];
    EXPECT_EQ(log.text(), "");
  }
}

TEST(TentativeRoughness, NegativeLineLengthIsFlooredAndLogged) {
  const RoughnessConstants rc = constants();
  LogCapture log;
  const float h[1] = {1000.0f};
  EXPECT_EQ(tentative_roughness(h, -23588.852f, 4711, 3, rc), 0);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string head = " nonpositive tentative wtarea";
  ASSERT_EQ(lines[0].size(), head.size() + 20 + 8 + 8);
  EXPECT_EQ(lines[0].substr(0, head.size()), head);
  EXPECT_EQ(lines[0].substr(head.size() + 20), "    4711       3");
  // 1/ln(3333.33)^2 - 1000*1.875/23588.852, before the floor.
  EXPECT_NEAR(std::stod(lines[0].substr(head.size(), 20)), -0.0643, 1e-4);
}

// ---------------------------------------------------------------------------
// Direction roughness and frame values

TEST(DirectionRoughness, FieldsOfKnownObstacleSums) {
  const RoughnessConstants rc = constants();
  struct Case {
    const char* what;
    float htadir, hhadir;
    float zha, zas, z0eff;  // z0eff to 1e-3
  };
  const Case cases[] = {
      {"950 m and 850 m", 1800.0f, 1625000.0f, 902.77777f, 0.028615f, 10.095f},
      {"one of 1000 m", 1000.0f, 1.0e6f, 1000.0f, 0.015897f, 4.485f},
  };
  for (const Case& c : cases) {
    RoughnessFields f;
    f.zha.acquire(3, 4);
    f.zas.acquire(3, 4);
    f.z0eff.acquire(3, 4);
    const float ht[4] = {c.htadir, c.htadir, c.htadir, c.htadir};
    const float hh[4] = {c.hhadir, c.hhadir, c.hhadir, c.hhadir};
    LogCapture log;
    direction_roughness(2, ht, hh, kDs, 1.0f / kArea, rc, f);
    EXPECT_EQ(log.text(), "");
    for (const std::int32_t m : {2, 4}) {
      EXPECT_EQ(f.zha(2, m), c.zha) << c.what;
      EXPECT_NEAR(f.zas(2, m), c.zas, 5e-7f) << c.what;
      EXPECT_NEAR(f.z0eff(2, m), c.z0eff, 1e-3f) << c.what;
    }
    // Directions 1 and 3 have the shorter strip width: less frontal area.
    EXPECT_LT(f.zas(2, 1), f.zas(2, 2));
    EXPECT_EQ(f.zas(2, 1), f.zas(2, 3));
  }
}

TEST(DirectionRoughness, DirectionWithoutObstaclesKeepsFlatRoughness) {
  const RoughnessConstants rc = constants();
  RoughnessFields f;
  f.zha.acquire(1, 4);
  f.zas.acquire(1, 4);
  f.z0eff.acquire(1, 4);
  const float hh = rc.hmin * rc.hmin;
  EXPECT_NEAR(hh, 0.09000061f, 1e-8f);
  const float ht[4] = {rc.hmin, rc.hmin, rc.hmin, rc.hmin};
  const float hhs[4] = {hh, hh, hh, hh};
  direction_roughness(1, ht, hhs, kDs, 1.0f / kArea, rc, f);
  for (std::int32_t m = 1; m <= 4; ++m) {
    EXPECT_EQ(f.zha(1, m), rc.hmin) << m;
    EXPECT_GT(f.zas(1, m), 0.0f) << m;
    EXPECT_LE(ulps(f.z0eff(1, m), 0.15f), 2) << m << " " << f.z0eff(1, m);
  }
}

TEST(DirectionRoughness, NegativeFrontalAreaIsFlooredAndLogged) {
  const RoughnessConstants rc = constants();
  RoughnessFields f;
  f.zha.acquire(8, 4);
  f.zas.acquire(8, 4);
  f.z0eff.acquire(8, 4);
  const float ds[4] = {2779.973f, 3931.4753f, -2779.973f, 3931.4753f};
  const float ht[4] = {1000, 1000, 1000, 1000};
  const float hh[4] = {1e6f, 1e6f, 1e6f, 1e6f};
  LogCapture log;
  direction_roughness(8, ht, hh, ds, 1.0f / kArea, rc, f);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  // zas = (-2779.973 * 1000) / 247303984, before the floor.
  EXPECT_EQ(lines[0], " negative zha(k,m,1)       -0.0112411166       8       3");
  EXPECT_EQ(f.zas(8, 3), 0.0f);
  // With no frontal area only the flat-terrain term remains.
  EXPECT_NEAR(f.z0eff(8, 3), 0.15f, 1e-6f);
}

TEST(FrameValues, ExactInAllDirections) {
  const RoughnessConstants rc = constants();
  RoughnessFields f;
  f.zha.acquire(2, 4);
  f.zas.acquire(2, 4);
  f.z0eff.acquire(2, 4);
  f.zha.fill(7.0f);
  f.zas.fill(7.0f);
  f.z0eff.fill(7.0f);
  frame_values(2, rc, f);
  for (std::int32_t m = 1; m <= 4; ++m) {
    EXPECT_EQ(f.z0eff(2, m), 0.15f);
    EXPECT_EQ(bits(f.zha(2, m)), 0u);
    EXPECT_EQ(bits(f.zas(2, m)), 0u);
    EXPECT_EQ(f.z0eff(1, m), 7.0f);  // other points untouched
  }
}

}  // namespace
}  // namespace prep
