/*
 * Checks the obstacle search that works on a field of 4 by 4 subboxes per grid box, step by step
 * and then as a whole. Grid distances and the walk order of the subbox lines come first, then the
 * extremes of one line, the obstacles they give and the merge of two obstacles into one. The later
 * tests write heights into the subbox field and run walk_line and direction_walk over it, ending
 * with random terrain held against the upper counts. Most expected values are compared exactly, so
 * a change in rounding or in the order of a walk shows up as a failure.
 */
#include "prep/topo/terrain/obstacles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "prep/topo/terrain/roughness.hpp"
#include "support/log_capture.hpp"
#include "topo/terrain/roughness_grid.hpp"

namespace prep {
namespace {

using test::make_roughness_grid;

RoughnessConstants constants() {
  // The capture has to live until the return, so that lines logged while the constants are
  // computed land in it and not in a capture that a test opens later.
  test::LogCapture quiet;
  return roughness_constants();
}

// ---------------------------------------------------------------------------
// Grid distances

TEST(PointGeometry, DistancesAndAreaAtRotatedLatitudeZero) {
  // sbd -0.3 with steps of 0.1 puts row 4 (compact 27..34 for im = 9) on the
  // rotated equator, where the cosine is exactly 1.
  const RoughnessConstants rc = constants();
  // The arguments 9 and 17 are the points of an odd row and of two neighbouring rows together (9 +
  // 8). Point 30 lies in row 4, at latitude -0.3 + 3 * 0.1 = 0.
  const PointGeometry g = point_geometry(30, 9, 17, -0.3f, 0.1f, 0.1f, rc.a);
  EXPECT_EQ(g.ds[0], 2779.973f);
  EXPECT_EQ(g.ds[2], 2779.973f);
  // The diagonal steps are about sqrt(2) times the straight ones, and the area is about 16 times
  // the square of a diagonal step, one square for each subbox.
  EXPECT_EQ(g.ds[1], 3931.4753f);
  EXPECT_EQ(g.ds[3], 3931.4753f);
  EXPECT_EQ(g.area, 247303984.0f);
  EXPECT_EQ(g.rarea, 1.0f / 247303984.0f);
}

// Walks each row from its first to its last point, because an error in turning k into a row shows
// at the row ends: 26 closes row 3, 27 to 34 are row 4 and 35 opens row 5.
TEST(PointGeometry, RowOfEveryCompactIndex) {
  // Only the points of row 4 lie on the rotated equator; the rows next to it
  // lie 0.1 degree off and have a shorter west-east step.
  const RoughnessConstants rc = constants();
  const std::int32_t im = 9, jm = 9;
  const std::int32_t imjm = im * jm - jm / 2;
  for (std::int32_t j = 1; j <= jm; ++j) {
    const std::int32_t first = im * (j - 1) - (j - 1) / 2 + 1;
    const std::int32_t last = im * j - j / 2;
    for (std::int32_t k = first; k <= last; ++k) {
      ASSERT_LE(k, imjm);
      const PointGeometry g = point_geometry(k, im, 2 * im - 1, -0.3f, 0.1f, 0.1f, rc.a);
      // The south-north step does not depend on latitude, so it is the same in every row; only
      // ds[2] shrinks with the cosine.
      EXPECT_EQ(g.ds[0], 2779.973f) << k;
      if (j == 4) {
        EXPECT_EQ(g.ds[2], 2779.973f) << "k " << k << " row " << j;
      } else {
        EXPECT_LT(g.ds[2], 2779.973f) << "k " << k << " row " << j;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Subbox lines

// Name of the box kssb seen from box k.
std::string box_name(std::int32_t kssb, std::int32_t k, const CompactIndex& ci) {
  // Offsets are compared, not absolute indices, so one table serves points of odd and even rows.
  // With 5 points per odd row the diagonal boxes lie 4 or 5 away and S and N lie 9 away.
  const std::int32_t d = kssb - k;
  if (d == 0) return "own";
  if (d == ci.ksw) return "SW";
  if (d == ci.kse) return "SE";
  if (d == ci.kne) return "NE";
  if (d == ci.knw) return "NW";
  if (d == 1) return "E";
  if (d == -1) return "W";
  if (d == -ci.ninc) return "S";
  if (d == ci.ninc) return "N";
  // An offset that fits no neighbour is printed as a number, so a wrong box appears in the failure
  // message instead of passing under a wrong name.
  return "?" + std::to_string(d);
}

TEST(SubboxLines, WalkOrderOfEveryLine) {
  struct Line {
    std::int32_t m, is, jmin, jmax;
    const char* subboxes;
  };
  const Line table[] = {
      {1, 1, 0, 2, "SE (2,4), own (1,1), SW (4,2)"},
      {1, 2, 0, 3, "SE (3,4), own (2,1), own (1,2), SW (4,3)"},
      {1, 3, 0, 4, "SE (4,4), own (3,1), own (2,2), own (1,3), SW (4,4)"},
      {1, 4, 0, 5, "E (1,4), own (4,1), own (3,2), own (2,3), own (1,4), W (4,1)"},
      {1, 5, 1, 5, "NE (1,1), own (4,2), own (3,3), own (2,4), NW (1,1)"},
      {1, 6, 2, 5, "NE (1,2), own (4,3), own (3,4), NW (2,1)"},
      {1, 7, 3, 5, "NE (1,3), own (4,4), NW (3,1)"},
      {2, 1, 0, 5, "SW (4,1), own (1,1), own (2,1), own (3,1), own (4,1), NE (1,1)"},
      {2, 2, 0, 5, "SW (4,2), own (1,2), own (2,2), own (3,2), own (4,2), NE (1,2)"},
      {2, 3, 0, 5, "SW (4,3), own (1,3), own (2,3), own (3,3), own (4,3), NE (1,3)"},
      {2, 4, 0, 5, "SW (4,4), own (1,4), own (2,4), own (3,4), own (4,4), NE (1,4)"},
      {3, 1, 0, 2, "SW (4,3), own (1,4), NW (2,1)"},
      {3, 2, 0, 3, "SW (4,2), own (1,3), own (2,4), NW (3,1)"},
      {3, 3, 0, 4, "SW (4,1), own (1,2), own (2,3), own (3,4), NW (4,1)"},
      {3, 4, 0, 5, "S (4,4), own (1,1), own (2,2), own (3,3), own (4,4), N (1,1)"},
      {3, 5, 1, 5, "SE (1,4), own (2,1), own (3,2), own (4,3), NE (1,4)"},
      {3, 6, 2, 5, "SE (2,4), own (3,1), own (4,2), NE (1,3)"},
      {3, 7, 3, 5, "SE (3,4), own (4,1), NE (1,2)"},
      {4, 1, 0, 5, "SE (1,4), own (1,1), own (1,2), own (1,3), own (1,4), NW (1,1)"},
      {4, 2, 0, 5, "SE (2,4), own (2,1), own (2,2), own (2,3), own (2,4), NW (2,1)"},
      {4, 3, 0, 5, "SE (3,4), own (3,1), own (3,2), own (3,3), own (3,4), NW (3,1)"},
      {4, 4, 0, 5, "SE (4,4), own (4,1), own (4,2), own (4,3), own (4,4), NW (4,1)"},
  };
  // The same offsets hold in odd and even rows: a point of row 3 and one of
  // row 4 of a grid with 5 points per odd row.
  const CompactIndex ci = CompactIndex::make(5, 5 * 7 - 3);
  // Indexed by direction 1 to 4; element 0 stays unused.
  std::int32_t lines_seen[5] = {};
  // Row 3 holds points 10 to 14 and row 4 holds 15 to 18, so both points have all eight
  // neighbours.
  for (const std::int32_t k : {12, 16}) {
    for (const Line& line : table) {
      const LineRange r = line_range(line.m, line.is);
      EXPECT_EQ(r.jmin, line.jmin) << line.m << "/" << line.is;
      EXPECT_EQ(r.jmax, line.jmax) << line.m << "/" << line.is;
      std::string walk;
      for (std::int32_t js = r.jmin; js <= r.jmax; ++js) {
        const SubboxRef s = locate_subbox(line.m, line.is, js, k, ci);
        if (!walk.empty()) walk += ", ";
        walk += box_name(s.kssb, k, ci) + " (" + std::to_string(s.issb) + "," +
                std::to_string(s.jssb) + ")";
      }
      EXPECT_EQ(walk, line.subboxes) << "direction " << line.m << " line " << line.is << " k " << k;
      // Counted for one of the two points only, otherwise each line of the table would count
      // twice. The totals are 7, 4, 7 and 4.
      if (k == 12) ++lines_seen[line.m];
    }
  }
  for (std::int32_t m = 1; m <= 4; ++m) EXPECT_EQ(lines_of_direction(m), lines_seen[m]) << m;
}

// ---------------------------------------------------------------------------
// Extremes search

TEST(ExtremesSearch, LineTraces) {
  struct Case {
    const char* what;
    std::vector<float> heights;
    // Extremes in whole metres, in turn bottom, peak, bottom. A height is compared with the
    // truncated one before it: in 20.5, 20.3, 20.1, 19.9 the 20.3 is above 20 and counts as a
    // rise, while 19.9 is below 20 and starts the descent.
    std::vector<float> exvl;
    // An obstacle is a peak less the mean of the bottoms on both sides: 0, 1000, 100, 900, 0 gives
    // 1000 - 50 = 950 and 900 - 50 = 850. A peak without a closing bottom gives none.
    std::vector<float> obstacles;
  };
  const Case cases[] = {
      {"flat with a fraction: a rise from 10 to 10, nothing below",
       {10.5f, 10.5f, 10.5f, 10.5f, 10.5f, 10.5f},
       {10},
       {}},
      {"flat whole metres", {7, 7, 7, 7, 7, 7}, {}, {}},
      {"rising throughout", {1, 2, 3, 4, 5, 6}, {1}, {}},
      {"falling a metre per subbox", {25.5f, 24.5f, 23.5f, 22.5f, 21.5f, 20.5f}, {}, {}},
      {"falling less than a metre per subbox",
       {20.5f, 20.3f, 20.1f, 19.9f, 19.7f, 19.5f},
       {20, 20, 19},
       {0.5f}},
      {"the same heights walked the other way",
       {19.5f, 19.7f, 19.9f, 20.1f, 20.3f, 20.5f},
       {19},
       {}},
      {"a descent ends above its truncation; the last descent stays open",
       {10.5f, 20.5f, 30.5f, 25.5f, 20.5f, 15.5f},
       {10, 30, 20},
       {15}},
      {"whole-metre extremes", {5.0f, 7.2f, 7.9f, 3.4f, 6.1f, 2.0f}, {5, 7, 3}, {3}},
      {"a level stretch in a descent leaves the obstacle open",
       {0, 10, 5, 5, 4, 9},
       {0, 10, 4},
       {8}},
      {"a lower value in the same metre counts as a rise",
       {10.7f, 10.3f, 9.0f, 9.0f},
       {10, 10, 9},
       {0.5f}},
      {"two obstacles; the last subbox closes the second",
       {0, 1000, 100, 900, 0, 0},
       {0, 1000, 100, 900, 0},
       {950, 850}},
      {"three subboxes never close an obstacle", {0, 100, 0}, {0}, {}},
      {"a five-subbox line holds one obstacle at most", {0, 9, 1, 9, 0}, {0, 9, 1}, {8.5f}},
  };
  for (const Case& c : cases) {
    const LineExtremes e = search_extremes(c.heights);
    // The count must match before the values are read, since the loop below runs over the expected
    // list and not over nexvlf.
    ASSERT_EQ(e.nexvlf, static_cast<std::int32_t>(c.exvl.size())) << c.what;
    for (std::size_t i = 0; i < c.exvl.size(); ++i) EXPECT_EQ(e.exvl[i], c.exvl[i]) << c.what;
    const LineObstacles o = line_obstacles(e);
    ASSERT_EQ(o.n, static_cast<std::int32_t>(c.obstacles.size())) << c.what;
    for (std::int32_t i = 0; i < o.n; ++i) EXPECT_EQ(o.height[i], c.obstacles[i]) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Merge test

TEST(MergeTest, LineLengths) {
  // The comments below count ds from 1, so ds(3) is ds[2]. Direction 1 over 6 subboxes gives 6 * 2
  // * 5 = 60, and direction 3 over 4 subboxes gives 4 * 2 * 2 = 16.
  const float ds[4] = {2.0f, 3.0f, 5.0f, 3.0f};
  EXPECT_EQ(line_length(1, 6, ds), 60.0f);  // twice ds(3) per subbox
  EXPECT_EQ(line_length(2, 6, ds), 18.0f);
  EXPECT_EQ(line_length(3, 4, ds), 16.0f);  // twice ds(1) per subbox
  EXPECT_EQ(line_length(4, 5, ds), 15.0f);
}

TEST(MergeTest, TwoObstaclesKeptOrMerged) {
  // Direction 2 on a line of 6 subboxes at rotated latitude 0 of a grid with
  // steps of 0.1 degree.
  const RoughnessConstants rc = constants();
  const float ds[4] = {2779.973f, 3931.4753f, 2779.973f, 3931.4753f};
  const float sl = line_length(2, 6, ds);
  ASSERT_EQ(sl, 23588.852f);
  struct Case {
    std::vector<float> heights;
    std::vector<float> exvl;  // after the merge test
  };
  // Two obstacles become one when the first number is below the second; equal numbers keep both.
  // Merging drops the middle bottom and the lower peak, so 0, 400, 390, 420, 0 becomes 0, 420, 0.
  const Case cases[] = {
      {{0, 1000, 100, 900, 0, 0}, {0, 1000, 100, 900, 0}},  // 36 against 19: kept
      {{0, 1000, 990, 1000, 0, 0}, {0, 1000, 0}},           // 10 against 19: merged
      {{0, 300, 200, 310, 0, 0}, {0, 300, 200, 310, 0}},    // 1 against 1: kept
      {{0, 400, 390, 420, 0, 0}, {0, 420, 0}},              // 1 against 2: merged, higher peak
  };
  for (const Case& c : cases) {
    test::LogCapture log;
    LineExtremes e = search_extremes(c.heights);
    // Five extremes mean two obstacles, which is what the merge needs; each case must start from
    // there.
    ASSERT_EQ(e.nexvlf, 5);
    // Changes the extremes in place, so obstacles have to be taken from them after this call.
    merge_test(e, sl, 1, 2, rc);
    ASSERT_EQ(e.nexvlf, static_cast<std::int32_t>(c.exvl.size())) << c.heights[2];
    for (std::size_t i = 0; i < c.exvl.size(); ++i) EXPECT_EQ(e.exvl[i], c.exvl[i]) << c.heights[2];
    EXPECT_EQ(log.text(), "");
  }
}

// ---------------------------------------------------------------------------
// Lines and directions read from the subbox field

// Puts `heights` on line `is` of direction m at point k.
void put_line(test::RoughnessGrid& g, std::int32_t m, std::int32_t is, std::int32_t k,
              const std::vector<float>& heights) {
  const LineRange r = line_range(m, is);
  // A fatal assertion leaves only this helper; the calling test carries on with the field
  // unchanged.
  ASSERT_EQ(static_cast<std::size_t>(r.jmax - r.jmin + 1), heights.size());
  for (std::int32_t js = r.jmin; js <= r.jmax; ++js) {
    // The ends of a line belong to neighbouring boxes, so this also writes outside box k. The
    // point needs its neighbours inside the grid.
    const SubboxRef s = locate_subbox(m, is, js, k, g.ci);
    // Lines start at js 0 to 3, so the position in the list is counted from jmin.
    g.hssb(s.issb, s.jssb, s.kssb) = heights[static_cast<std::size_t>(js - r.jmin)];
  }
}

TEST(DirectionWalk, FlatTerrainCountsAsOneObstacleOfLeastHeight) {
  const RoughnessConstants rc = constants();
  // At 10.5 each line records a single bottom of 10, at 0 it records nothing. Neither gives an
  // obstacle, and the direction then reports a count of 1 with height hmin instead of zeros.
  for (const float height : {0.0f, 10.5f}) {
    test::RoughnessGrid g = make_roughness_grid(9, 9, 0.0f, 0.1f, 0.1f, height);
    const float ds[4] = {2779.973f, 3931.4753f, 2779.973f, 3931.4753f};
    for (std::int32_t m = 1; m <= 4; ++m) {
      const DirectionSums d = direction_walk(m, 40, g.hssb, g.ci, ds, rc);
      EXPECT_EQ(d.ndir, 1.0f) << m;
      EXPECT_EQ(d.htdir, rc.hmin) << m;
      EXPECT_EQ(d.hhdir, rc.hmin * rc.hmin) << m;
    }
  }
}

TEST(DirectionWalk, WalkOrderDecidesTheObstacle) {
  // Direction 1 runs from east to west: the slowly falling heights laid from
  // east to west give one obstacle of 0.5 m, laid from west to east none.
  const RoughnessConstants rc = constants();
  const float ds[4] = {2779.973f, 3931.4753f, 2779.973f, 3931.4753f};
  const std::vector<float> falling = {20.5f, 20.3f, 20.1f, 19.9f, 19.7f, 19.5f};
  const std::vector<float> rising(falling.rbegin(), falling.rend());
  const std::int32_t k = 40;

  test::RoughnessGrid g = make_roughness_grid(9, 9, 0.0f, 0.1f, 0.1f, 19.5f);
  put_line(g, 1, 4, k, falling);
  LineObstacles o = walk_line(1, 4, k, g.hssb, g.ci, ds, rc);
  ASSERT_EQ(o.n, 1);
  // The extremes are 20, 20, 19, so the height is 20 - 19.5 = 0.5; hhdir below holds its square,
  // 0.25.
  EXPECT_EQ(o.height[0], 0.5f);
  DirectionSums d = direction_walk(1, k, g.hssb, g.ci, ds, rc);
  EXPECT_EQ(d.ndir, 1.0f);
  EXPECT_EQ(d.htdir, 0.5f);
  EXPECT_EQ(d.hhdir, 0.25f);

  // Overwrites the same six subboxes, so nothing of the falling line remains.
  put_line(g, 1, 4, k, rising);
  EXPECT_EQ(walk_line(1, 4, k, g.hssb, g.ci, ds, rc).n, 0);
  EXPECT_EQ(direction_walk(1, k, g.hssb, g.ci, ds, rc).htdir, rc.hmin);
}

TEST(DirectionWalk, ThreeSubboxLineNeverContributes) {
  // own (1,1) lies on line 1 of direction 1 (3 subboxes) and on line 1 of
  // direction 2 (6 subboxes): only direction 2 sees its peak.
  const RoughnessConstants rc = constants();
  const float ds[4] = {2779.973f, 3931.4753f, 2779.973f, 3931.4753f};
  test::RoughnessGrid g = make_roughness_grid(9, 9);
  const std::int32_t k = 40;
  // Direction 1 reads 0, 100, 0 here, where no subbox is left to close the descent. Direction 2
  // reads 0, 100, 0, 0, 0, 0 and finds the full 100 m.
  g.hssb(1, 1, k) = 100.0f;
  EXPECT_EQ(walk_line(1, 1, k, g.hssb, g.ci, ds, rc).n, 0);
  EXPECT_EQ(direction_walk(1, k, g.hssb, g.ci, ds, rc).htdir, rc.hmin);
  const DirectionSums d2 = direction_walk(2, k, g.hssb, g.ci, ds, rc);
  EXPECT_EQ(d2.ndir, 1.0f);
  EXPECT_EQ(d2.htdir, 100.0f);
}

TEST(DirectionWalk, SumsOverLines) {
  // Two lines of direction 4 with obstacles 950 + 850 (kept) and 3.
  const RoughnessConstants rc = constants();
  const float ds[4] = {2779.973f, 3931.4753f, 2779.973f, 3931.4753f};
  test::RoughnessGrid g = make_roughness_grid(9, 9);
  const std::int32_t k = 40;
  put_line(g, 4, 1, k, {0, 1000, 100, 900, 0, 0});
  put_line(g, 4, 3, k, {5.0f, 7.2f, 7.9f, 3.4f, 6.1f, 2.0f});
  const DirectionSums d = direction_walk(4, k, g.hssb, g.ci, ds, rc);
  EXPECT_EQ(d.ndir, 3.0f);
  // The sums are 1803 and 1625009, whole numbers that a 32-bit float holds exactly, so the order
  // of the additions cannot change the result.
  EXPECT_EQ(d.htdir, 3.0f + (850.0f + 950.0f));
  EXPECT_EQ(d.hhdir, 9.0f + (850.0f * 850.0f + 950.0f * 950.0f));
}

// ---------------------------------------------------------------------------
// Random terrain

TEST(DirectionWalk, RandomBoxesGiveHalfMetreObstaclesAndBoundedCounts) {
  const RoughnessConstants rc = constants();
  // The fixed seed repeats the same terrain on each run. The distributions are left to the
  // standard library, so another library may draw other heights.
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<float> height(0.0f, 60.0f);
  std::uniform_int_distribution<int> pick(0, 3);
  test::RoughnessGrid g = make_roughness_grid(9, 9, -0.35f, 0.1f, 0.1f);
  float most[5] = {};
  std::int32_t two_on_a_line = 0;
  for (int trial = 0; trial < 200; ++trial) {
    // Mix continuous heights with whole and half metres, so that ties and
    // fractions inside one metre both occur.
    for (float& h : g.hssb.span()) {
      const float u = height(rng);
      const int kind = pick(rng);
      // Whole metres and half metres each take about a quarter of the subboxes, unrounded heights
      // the rest.
      h = kind == 0 ? std::floor(u) : kind == 1 ? std::floor(u * 2.0f) * 0.5f : u;
    }
    for (std::int32_t k = 1; k <= g.imjm; ++k) {
      // The walks read the boxes S and N, two rows away. In rows 1 and 2 the S box would have an
      // index below 1, as 10 - 17 = -7 for the first point of row 2.
      if (g.hbm2(k) == 0.0f) continue;
      // The west-east and diagonal steps change with the row, so the distances are computed anew
      // for each point, from the same southern latitude as the grid.
      const PointGeometry geo = point_geometry(k, g.im, 2 * g.im - 1, -0.35f, 0.1f, 0.1f, rc.a);
      for (std::int32_t m = 1; m <= 4; ++m) {
        std::int32_t found = 0;
        for (std::int32_t is = 1; is <= lines_of_direction(m); ++is) {
          const LineObstacles o = walk_line(m, is, k, g.hssb, g.ci, geo.ds, rc);
          const LineRange r = line_range(m, is);
          const std::int32_t llsb = r.jmax - r.jmin + 1;
          // An obstacle needs a rise before its peak and a descent that closes before the line
          // ends. Six subboxes have room for two, four or five for one, three for none.
          ASSERT_LE(o.n, llsb == 6 ? 2 : llsb >= 4 ? 1 : 0) << "line of " << llsb;
          two_on_a_line += o.n == 2;
          for (std::int32_t i = 0; i < o.n; ++i) {
            // Peaks and bottoms are whole metres, so a peak less the mean of two bottoms is a
            // multiple of 0.5, and doubling it must give a whole number.
            const float twice = o.height[i] * 2.0f;
            EXPECT_EQ(twice, std::floor(twice)) << o.height[i];
            EXPECT_GE(o.height[i], 0.5f);
          }
          found += o.n;
        }
        const DirectionSums d = direction_walk(m, k, g.hssb, g.ci, geo.ds, rc);
        // The direction must count the same obstacles as its lines taken one by one, with 1 in
        // place of 0 when no line has any.
        EXPECT_EQ(d.ndir, static_cast<float>(found == 0 ? 1 : found));
        EXPECT_GE(d.ndir, 1.0f);
        // The limits add up the lines: 0 + 1 + 1 + 2 + 1 + 1 + 0 = 6 for directions 1 and 3, and 4
        // * 2 = 8 for directions 2 and 4.
        EXPECT_LE(d.ndir, (m == 1 || m == 3) ? 6.0f : 8.0f);
        most[m] = std::max(most[m], d.ndir);
      }
    }
  }
  // The terrain is rough enough to reach the upper counts.
  EXPECT_GE(most[1], 5.0f);
  EXPECT_GE(most[2], 7.0f);
  EXPECT_GE(most[3], 5.0f);
  EXPECT_GE(most[4], 7.0f);
  // Without a line that keeps two obstacles through the merge test, the limit of two per line
  // would never have been tried.
  EXPECT_GT(two_on_a_line, 0);
}

}  // namespace
}  // namespace prep
