#include "prep/topo/terrain/box_heights.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "prep/topo/terrain/placement.hpp"
#include "support/log_capture.hpp"
#include "topo/terrain/test_grid.hpp"

namespace prep {
namespace {

using test::LogCapture;

// Interior mask: 1.0 from the second to the next-to-last point of rows 3 to
// jm-2, 0.0 elsewhere.
Array<float> interior_mask(std::int32_t im, std::int32_t jm) {
  Array<float> hbm2(im * jm - jm / 2);
  for (std::int32_t j = 3; j <= jm - 2; ++j) {
    const std::int32_t first = im * (j - 1) - (j - 1) / 2 + 2;
    const std::int32_t last = im * j - j / 2 - 1;
    for (std::int32_t k = first; k <= last; ++k) hbm2(k) = 1.0f;
  }
  return hbm2;
}

// Quadrant order of hsb and ndb: 1 east, 2 west, 3 north, 4 south.
void set_box(BoxSums& s, std::int32_t k, const float (&mean)[4], const std::int32_t (&count)[4]) {
  for (std::int32_t m = 1; m <= 4; ++m) {
    s.hsb(k, m) = mean[m - 1];
    s.ndb(k, m) = count[m - 1];
  }
}

TEST(GeneratorGeography, DegreesEastNotWrapped) {
  // Rotated = geographic for tph0d = 0; H points at longitudes -2, 0, 2
  // (rows 1 and 3) and -1, 1 (row 2) from the centre, latitudes -1, 0, 1.
  struct Case {
    float tlm0d;
    std::int32_t k;
    float lat, lon;
  };
  const Case cases[] = {
      {0.0f, 1, -1.0f, -2.0f},   {0.0f, 3, -1.0f, 2.0f},      {0.0f, 4, 0.0f, -1.0f},
      {0.0f, 5, 0.0f, 1.0f},     {0.0f, 7, 1.0f, 0.0f},       {179.0f, 1, -1.0f, 177.0f},
      {179.0f, 8, 1.0f, 181.0f}, {-179.0f, 6, 1.0f, -181.0f},
  };
  for (const Case& c : cases) {
    test::TestGrid g = test::centred_grid(3, 3, 1.0f, 1.0f);
    g.tlm0d = c.tlm0d;
    test::set_shared_grid(g);
    Array<float> glat, glon;
    generator_geography(glat, glon);
    ASSERT_EQ(glat.size(), 8u);
    ASSERT_EQ(glon.size(), 8u);
    EXPECT_NEAR(glat(c.k), c.lat, 1e-4f) << "tlm0d " << c.tlm0d << ", k " << c.k;
    EXPECT_NEAR(glon(c.k), c.lon, 1e-4f) << "tlm0d " << c.tlm0d << ", k " << c.k;
  }
}

// Silhouette height and mean box height of one box from its quadrant means
// (east, west, north, south) and counts.
TEST(BoxHeights, SilhouetteAndMeanBoxHeight) {
  struct Case {
    const char* what;
    float mean[4];
    std::int32_t count[4];
    float silhouette, mean_height;
  };
  const Case cases[] = {
      {"east 100, all with subpoints", {100, 0, 0, 0}, {1, 1, 1, 1}, 50.0f, 25.0f},
      {"only east, 100", {100, 0, 0, 0}, {3, 0, 0, 0}, 100.0f, 100.0f},
      {"all equal", {37.5f, 37.5f, 37.5f, 37.5f}, {2, 5, 1, 9}, 37.5f, 37.5f},
      {"east 100 and west 40: three pairs", {100, 40, 0, 0}, {2, 2, 0, 0}, 80.0f, 70.0f},
      {"no subpoints", {0, 0, 0, 0}, {0, 0, 0, 0}, 0.0f, 0.0f},
      // Exact sums would give 750 and 482.16666...; the 32-bit sums
      // ((pair 1 + pair 2) + pair 3) + pair 4 and (south + north) + (east +
      // west) round to these bits, while any other grouping or order of the
      // additions (or a wider sum) gives 750, 749.999939 or 482.166656.
      {"thirds: the sums round in their fixed grouping",
       {374.0f / 3.0f, 1127.0f / 3.0f, 1196.0f, 697.0f / 3.0f},
       {1, 1, 1, 1},
       750.000061f,
       482.166687f},
  };
  for (const Case& c : cases) {
    // 5 x 5 grid: box 12 is an inner point of row 3.
    const CompactIndex ci = CompactIndex::make(5, 23);
    const Array<float> hbm2 = interior_mask(5, 5);
    BoxSums sums;
    create_box_arrays(23, sums);
    set_box(sums, 12, c.mean, c.count);
    Array<float> hgtk, smk, agtk;
    LogCapture log;
    box_height_loop(sums, hbm2, ci, false, hgtk, smk);
    mean_box_height(sums, agtk);
    EXPECT_EQ(hgtk(12), c.silhouette) << c.what;
    EXPECT_EQ(agtk(12), c.mean_height) << c.what;
    EXPECT_TRUE(sums.hsb.empty() && sums.ndb.empty()) << c.what;
    EXPECT_EQ(sums.ndsb.size(), 16u * 23u) << c.what;
  }
}

// The loop covers the interior range and zeroes the boundary frame without
// sigma; with sigma it covers every H point and keeps their heights. The mean
// box height covers every H point either way.
TEST(BoxHeights, LoopRangeWithAndWithoutSigma) {
  // 5 x 7 grid (imjm 32): the interior range 11..22 holds the frame points
  // 14, 15, 18 and 19.
  const CompactIndex ci = CompactIndex::make(5, 32);
  const Array<float> hbm2 = interior_mask(5, 7);
  struct Case {
    bool sigma;
    const char* line;
  };
  const Case cases[] = {
      {false, " looping on 109 from             11  to            22"},
      {true, " looping on 109 from              1  to            32"},
  };
  for (const Case& c : cases) {
    BoxSums sums;
    create_box_arrays(32, sums);
    for (std::int32_t k = 1; k <= 32; ++k) set_box(sums, k, {10, 10, 10, 10}, {1, 1, 1, 1});
    Array<float> hgtk, smk;
    LogCapture log;
    box_height_loop(sums, hbm2, ci, c.sigma, hgtk, smk);
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
    ASSERT_EQ(hgtk.size(), 32u);
    EXPECT_EQ(smk.size(), 32u);
    for (std::int32_t k = 1; k <= 32; ++k) {
      const float expected = c.sigma || hbm2(k) == 1.0f ? 10.0f : 0.0f;
      EXPECT_EQ(hgtk(k), expected) << "sigma " << c.sigma << ", k " << k;
    }
    Array<float> agtk;
    mean_box_height(sums, agtk);
    ASSERT_EQ(agtk.size(), 32u);
    for (std::int32_t k = 1; k <= 32; ++k) EXPECT_EQ(agtk(k), 10.0f) << "k " << k;
  }
}

// Valley test around the land point k = 16 of a 5 x 7 grid (an inner point of
// row 4). Its eight neighbours as a ring, counterclockwise from east: turning
// the ring by one step turns each line test into the next one.
class ValleyTest : public testing::Test {
 protected:
  static constexpr std::int32_t kIm = 5, kImjm = 32, kCentre = 16;
  static constexpr float kUnset = 999.0f;

  void SetUp() override {
    agtk.acquire(kImjm);
    smk.acquire(kImjm);  // all land
    hgtk.acquire(kImjm);
    hgtk.fill(kUnset);
  }

  // Offsets of east, north-east, north, north-west, west, south-west, south,
  // south-east.
  std::int32_t ring_offset(int i) const {
    const std::int32_t offsets[8] = {1, ci.kne, ci.ninc, ci.knw, -1, ci.ksw, -ci.ninc, ci.kse};
    return offsets[i];
  }

  // Sets the centre and its ring, the ring turned by `turn` steps.
  void set_ring(float centre, const float (&ring)[8], int turn = 0) {
    agtk(kCentre) = centre;
    for (int i = 0; i < 8; ++i) agtk(kCentre + ring_offset((i + turn) % 8)) = ring[i];
  }

  const CompactIndex ci = CompactIndex::make(kIm, kImjm);
  Array<float> agtk, smk, hgtk;
  LogCapture log;
};

TEST_F(ValleyTest, WhichPointsTakeTheMeanBoxHeight) {
  struct Case {
    const char* what;
    float centre;
    float ring[8];  // E, NE, N, NW, W, SW, S, SE
    float mask;
    bool replaced;
  };
  const Case cases[] = {
      {"flat land", 50, {50, 50, 50, 50, 50, 50, 50, 50}, 0.0f, true},
      {"mask 0.5 is land", 50, {50, 50, 50, 50, 50, 50, 50, 50}, 0.5f, true},
      {"flat water", 50, {50, 50, 50, 50, 50, 50, 50, 50}, 1.0f, false},
      // 2*36 + 48 - 120 = 0, although the point is above its diagonal neighbours.
      {"Laplacian exactly 0", 10, {12, 9, 12, 9, 12, 9, 12, 9}, 0.0f, true},
      {"Laplacian just below 0", 10, {11, 9, 12, 9, 12, 9, 12, 9}, 0.0f, false},
      {"peak", 20, {10, 10, 10, 10, 10, 10, 10, 10}, 0.0f, false},
      // Troughs along a line that the skips exclude: above every diagonal
      // neighbour (west-east trough), above every axis neighbour (south-west
      // to north-east trough).
      {"above the diagonals", 10, {0, 9, 20, 9, 0, 9, 20, 9}, 0.0f, false},
      {"above the axis neighbours", 10, {9, 0, 9, 20, 9, 0, 9, 20}, 0.0f, false},
  };
  for (const Case& c : cases) {
    SetUp();
    set_ring(c.centre, c.ring);
    smk(kCentre) = c.mask;
    valley_test(agtk, smk, ci, hgtk);
    EXPECT_EQ(hgtk(kCentre), c.replaced ? c.centre : kUnset) << c.what;
  }
}

// A trough along one line: the line through the point (16, 24, 12 from west
// to east) sums to 52 and each side to 53; the Laplacian is negative and
// neither skip applies (the point is not above all of its diagonal or all of
// its axis neighbours), and no other line test holds. All nine heights
// differ, so a side or line that takes a wrong neighbour changes its sum. When
// one side sum only equals the line sum, nothing changes.
TEST_F(ValleyTest, LineTestsAreStrict) {
  // E, NE, N, NW, W, SW, S, SE
  const float trough[8] = {12, 4, 35, 14, 16, 26, 5, 22};
  const float side_equal[2][8] = {
      {12, 4, 35, 14, 16, 26, 5, 21},  // first side 52
      {12, 4, 35, 13, 16, 26, 5, 22},  // second side 52
  };
  const char* lines[4] = {"west-east", "south-west to north-east", "south-north",
                          "south-east to north-west"};
  for (int turn = 0; turn < 4; ++turn) {
    SetUp();
    set_ring(24, trough, turn);
    valley_test(agtk, smk, ci, hgtk);
    EXPECT_EQ(hgtk(kCentre), 24.0f) << "trough " << lines[turn];

    for (const auto& ring : side_equal) {
      SetUp();
      set_ring(24, ring, turn);
      valley_test(agtk, smk, ci, hgtk);
      EXPECT_EQ(hgtk(kCentre), kUnset) << "equal side " << lines[turn];
    }
  }
}

// Heights in thirds of a metre, so that the 32-bit sums round.
// Laplacian: the weighted sum of the neighbours, ((2 x d + (south + west)) +
// (north + east)) with d = (south-east + south-west) + (north-west +
// north-east), is exactly 12 times the centre, so the height is replaced; any
// other grouping of these sums comes out below it. The centre lies above its
// four diagonal neighbours, so the line tests pass it over.
// Line tests: in each of the four turns of the ring exactly one line (the
// turn's) has both side sums above the line sum when every sum is
// x + (y + z), and none does when the sums are (x + y) + z.
TEST_F(ValleyTest, SumsRoundInTheirFixedGrouping) {
  const auto thirds = [](const int(&n)[8], float(&out)[8]) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<float>(n[i]) / 3.0f;
  };
  float laplacian_ring[8], line_ring[8];
  thirds({1754, 1374, 1745, 1318, 1535, 1391, 1526, 1412}, laplacian_ring);
  thirds({20, 204, 577, 204, 401, 379, 11, 530}, line_ring);
  set_ring(487.500031f, laplacian_ring);
  valley_test(agtk, smk, ci, hgtk);
  EXPECT_EQ(hgtk(kCentre), 487.500031f) << "Laplacian";

  const char* lines[4] = {"west-east", "south-west to north-east", "south-north",
                          "south-east to north-west"};
  for (int turn = 0; turn < 4; ++turn) {
    SetUp();
    set_ring(499.0f / 3.0f, line_ring, turn);
    valley_test(agtk, smk, ci, hgtk);
    EXPECT_EQ(hgtk(kCentre), 499.0f / 3.0f) << lines[turn];
  }
}

TEST_F(ValleyTest, OnlyLandOfTheInteriorRangeChanges) {
  agtk.fill(50.0f);
  smk(13) = 1.0f;
  valley_test(agtk, smk, ci, hgtk);
  for (std::int32_t k = 1; k <= kImjm; ++k) {
    const bool changes = k >= ci.khl22 && k <= ci.khh22 && k != 13;
    EXPECT_EQ(hgtk(k), changes ? 50.0f : kUnset) << "k " << k;
  }
  EXPECT_EQ(log.lines(), std::vector<std::string>{" silhouette/mean topography is done"});
}

}  // namespace
}  // namespace prep
