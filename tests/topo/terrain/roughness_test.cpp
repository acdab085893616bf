/*
 * Checks the roughness calculation from its constants up to the printed obstacle report. The lower
 * tests feed sums of heights and squared heights straight into the formulas, while the upper ones
 * build a small grid, set up the counts, run effective_roughness and then print the report from
 * the same counts. Some results are compared bit by bit because single-precision rounding is part
 * of what is fixed; others allow a small tolerance. Log output is captured in narrow scopes, so
 * that each test sees only the lines of the step it examines.
 */
#include "prep/topo/terrain/roughness.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "prep/topo/terrain/obstacles.hpp"
#include "support/log_capture.hpp"
#include "topo/terrain/roughness_grid.hpp"

namespace prep {
namespace {

using test::LogCapture;
using test::make_roughness_grid;
using test::RoughnessGrid;

// Swallows the line that roughness_constants logs, so it cannot turn up among the lines a test
// checks.
RoughnessConstants constants() {
  LogCapture quiet;
  return roughness_constants();
}

// Comparing bits is stricter than ==, which treats 0.0 and -0.0 as equal.
std::uint32_t bits(float x) {
  return std::bit_cast<std::uint32_t>(x);
}

// Distance in units of the last place between two finite floats of one sign.
std::int64_t ulps(float a, float b) {
  // Neighbouring floats of one sign have consecutive bit patterns, so the difference of the
  // patterns counts the steps between them. Widening to 64 bits first keeps the unsigned
  // subtraction from wrapping when a is the smaller.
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
  // 34 units in the last place above 0.3f (0x3e99999a), about 0.300001. That equals 2 * z0 + 1e-6,
  // which keeps 0.5 * hmin / z0 just above 1 and its logarithm above zero.
  EXPECT_EQ(bits(c.hmin), 0x3e9999bcu);
  EXPECT_EQ(c.wtamin, 1.0e-6f);

  // The drag factor (cd * 0.5) * rvk2 that the formulas form is 1.8749999
  // (0x3fefffff), not 1.875; its last bit shows in z0eff for zha = 1000 m
  // and zas = 1/16 (all exact here): 32.014984, where 1.875 gives 32.014992.
  RoughnessFields f;
  f.zha.acquire(1, 4);
  f.zas.acquire(1, 4);
  f.z0eff.acquire(1, 4);
  // Powers of two keep the inputs exact: zha = 1024000 / 1024 = 1000 and zas = 0.0625 * 1024 /
  // 1024 = 1/16, so a difference in the result can come only from the drag factor and the final
  // formula.
  const float ht[4] = {1024.0f, 1024.0f, 1024.0f, 1024.0f};
  const float hh[4] = {1024000.0f, 1024000.0f, 1024000.0f, 1024000.0f};
  const float ds[4] = {0.0625f, 0.0625f, 0.0625f, 0.0625f};
  direction_roughness(1, ht, hh, ds, 1.0f / 1024.0f, c, f);
  ASSERT_EQ(f.zha(1, 1), 1000.0f);
  ASSERT_EQ(f.zas(1, 1), 0.0625f);
  EXPECT_EQ(bits(f.z0eff(1, 1)), 0x42000f58u) << f.z0eff(1, 1);
}

// ---------------------------------------------------------------------------
// Tentative roughness

TEST(TentativeRoughness, WholeMetresOnALineOfSixSubboxes) {
  const RoughnessConstants rc = constants();
  // Six strip widths of 3931.4753 m, the length of the line.
  const float sl = 23588.852f;
  struct Case {
    std::vector<float> h;
    std::int32_t expected;
  };
  // Results are cut to whole metres, not rounded. For 950 and 850 m, zha = 1625000 / 1800 = 902.78
  // and 1800 / 23588.852 = 0.0763, which leads to about 36.67 and so to 36; a single 1000 m
  // obstacle gives about 19.39 and so 19.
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
  // A negative length makes the sum under the root negative. Raised to a tiny positive floor, it
  // makes the exponential vanish, hence 0 instead of a NaN. The numbers 4711 and 3 are there to be
  // found again in the message.
  EXPECT_EQ(tentative_roughness(h, -23588.852f, 4711, 3, rc), 0);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string head = " nonpositive tentative wtarea";
  // A 20-column number and two 8-column integers follow the text.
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
  // htadir is the sum of the obstacle heights and hhadir the sum of their squares, so their
  // quotient is a mean weighted by height: (950^2 + 850^2) / 1800 = 902.78.
  struct Case {
    const char* what;
    float htadir, hhadir;
    float zha, zas, z0eff;  // z0eff to 1e-3
  };
  // The values can be retraced with 0.5 * zha * exp(-1 / sqrt(1.875 * zas + 1 / ln(0.5 * zha /
  // z0)^2)). For 1000 m, zas = 3931.4753 * 1000 / 247303984 = 0.015897, the sum is 0.0450 and the
  // result 500 * exp(-4.714) = 4.485.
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
  // Sum hmin with squares hmin^2 stands for a direction without obstacles: the quotient is hmin
  // again, and no division by zero can occur.
  const float hh = rc.hmin * rc.hmin;
  const float ht[4] = {rc.hmin, rc.hmin, rc.hmin, rc.hmin};
  const float hhs[4] = {hh, hh, hh, hh};
  direction_roughness(1, ht, hhs, kDs, 1.0f / kArea, rc, f);
  for (std::int32_t m = 1; m <= 4; ++m) {
    EXPECT_EQ(f.zha(1, m), rc.hmin) << m;
    // The frontal area is small but not zero. Its drag term of about 6e-6 disappears beside 1 /
    // ln(1.0000033)^2, which is near 9e10, so the flat value survives exactly.
    EXPECT_GT(f.zas(1, m), 0.0f) << m;
    // The logarithm's argument (rz0 * 0.5) * hmin rounds to 1.0000033
    // (0x3f80001c), which gives back z0 exactly; one unit in its last place
    // more or less gives 0.14999999 or 0.15000004.
    EXPECT_EQ(f.z0eff(1, m), 0.15f) << m << " " << f.z0eff(1, m);
  }
}

TEST(DirectionRoughness, NegativeFrontalAreaIsFlooredAndLogged) {
  const RoughnessConstants rc = constants();
  RoughnessFields f;
  f.zha.acquire(8, 4);
  f.zas.acquire(8, 4);
  f.z0eff.acquire(8, 4);
  // Only direction 3 has a negative width, so exactly one message is expected, and it must name
  // that direction.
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
  // Filled with a value that frame_values would not write, so untouched entries can be told from
  // written ones.
  f.zha.fill(7.0f);
  f.zas.fill(7.0f);
  f.z0eff.fill(7.0f);
  frame_values(2, rc, f);
  for (std::int32_t m = 1; m <= 4; ++m) {
    EXPECT_EQ(f.z0eff(2, m), 0.15f);
    // Demands a positive zero; -0.0 would pass an ordinary comparison.
    EXPECT_EQ(bits(f.zha(2, m)), 0u);
    EXPECT_EQ(bits(f.zas(2, m)), 0u);
    EXPECT_EQ(f.z0eff(1, m), 7.0f);  // other points untouched
  }
}

// ---------------------------------------------------------------------------
// The roughness phase over a grid

struct Phase {
  // What one run of the phase leaves behind. The counts are kept because obstacle_report needs
  // them afterwards.
  ObstacleCounts counts;
  RoughnessFields fields;
  std::vector<std::string> log;
};

Phase run_phase(const RoughnessGrid& g, const RoughnessConstants& rc) {
  Phase p;
  {
    // The setup gives the counts their size and clears them, so it has to precede the calculation
    // that adds to them. The inner scope ends this capture before the next one starts, which keeps
    // the setup lines out of p.log.
    LogCapture quiet;
    obstacle_report_setup(p.counts);
  }
  LogCapture log;
  effective_roughness(g.hssb, g.hbm2, g.isorc, g.smk, g.ci, rc, p.counts, p.fields);
  p.log = log.lines();
  return p;
}

TEST(EffectiveRoughness, FlatTerrain) {
  const RoughnessConstants rc = constants();
  const RoughnessGrid g = make_roughness_grid(9, 9, 0.0f, 0.1f, 0.1f, 10.5f);
  const Phase p = run_phase(g, rc);
  EXPECT_EQ(p.log, std::vector<std::string>{" z0eff calculation done"});
  ASSERT_EQ(p.fields.z0eff.extent1(), g.imjm);
  ASSERT_EQ(p.fields.z0eff.extent2(), 4);
  for (std::int32_t k = 1; k <= g.imjm; ++k) {
    for (std::int32_t m = 1; m <= 4; ++m) {
      if (g.hbm2(k) == 0.0f) {
        EXPECT_EQ(p.fields.z0eff(k, m), 0.15f) << k;
        EXPECT_EQ(p.fields.zha(k, m), 0.0f) << k;
        EXPECT_EQ(p.fields.zas(k, m), 0.0f) << k;
      } else {
        // Level ground at 10.5 m has no obstacles: only height differences count, not the height
        // itself.
        EXPECT_EQ(p.fields.zha(k, m), rc.hmin) << k;
        EXPECT_LE(ulps(p.fields.z0eff(k, m), 0.15f), 2) << k;
      }
    }
  }
  const std::int32_t n = g.interior_points();
  // Inside the frame, rows 3, 5 and 7 have 9 - 2 = 7 points and rows 4 and 6 have 8 - 2 = 6: 21 +
  // 12 = 33.
  ASSERT_EQ(n, 33);
  for (std::int32_t m = 1; m <= 4; ++m) {
    // A point is counted in category 1 and again in category isorc + 1, which is 3 here as isorc
    // is 2 everywhere. First index 2 is the row printed with label 1.
    for (const std::int32_t l : {1, 3}) {
      EXPECT_EQ(p.counts.kndir(2, m, l), n);
      EXPECT_EQ(p.counts.kldir(2, m, l), n);
    }
  }
}

TEST(EffectiveRoughness, ObstaclesOfOnePointOnTheRotatedEquator) {
  // Row 4 (compact 27..34 for im = 9) lies at rotated latitude 0; line 1 of
  // direction 2 of point 30 carries the obstacles, all else is at 0.
  const RoughnessConstants rc = constants();
  struct Case {
    std::vector<float> line;
    float zha, zas, z0eff;
  };
  // An obstacle is measured from the mean of the lows on its two sides: 1000 - (0 + 100) / 2 = 950
  // and 900 - (100 + 0) / 2 = 850. In the second line the dip to 990 is too shallow to separate
  // the peaks, so one obstacle of 1000 m remains.
  const Case cases[] = {
      {{0, 1000, 100, 900, 0, 0}, 902.77777f, 0.028615f, 10.095f},  // 950 and 850 kept
      {{0, 1000, 990, 1000, 0, 0}, 1000.0f, 0.015897f, 4.485f},     // merged into 1000
  };
  for (const Case& c : cases) {
    RoughnessGrid g = make_roughness_grid(9, 9, -0.3f, 0.1f, 0.1f);
    const std::int32_t k = 30;
    for (std::int32_t js = 0; js <= 5; ++js) {
      // Six subboxes in a straight line do not fit in a 4 x 4 box, so some belong to neighbouring
      // boxes; kssb says which, and need not equal k.
      const SubboxRef s = locate_subbox(2, 1, js, k, g.ci);
      g.hssb(s.issb, s.jssb, s.kssb) = c.line[static_cast<std::size_t>(js)];
    }
    const Phase p = run_phase(g, rc);
    EXPECT_EQ(p.fields.zha(k, 2), c.zha);
    EXPECT_NEAR(p.fields.zas(k, 2), c.zas, 5e-7f);
    EXPECT_NEAR(p.fields.z0eff(k, 2), c.z0eff, 1e-3f);
  }
}

// ---------------------------------------------------------------------------
// Obstacle report

TEST(ObstacleReport, SetUpLinesAndClearedCounts) {
  ObstacleCounts c;
  LogCapture log;
  obstacle_report_setup(c);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{" statistics zeroed out", " memory here?"}));
  for (const Array<std::int32_t>* a : {&c.kndir, &c.kldir, &c.kwdir}) {
    EXPECT_EQ(a->extent1(), 17);
    EXPECT_EQ(a->extent2(), 4);
    EXPECT_EQ(a->extent3(), 4);
    for (const std::int32_t v : a->span()) EXPECT_EQ(v, 0);
  }
}

TEST(ObstacleReport, FlatLandGrid) {
  const RoughnessConstants rc = constants();
  const RoughnessGrid g = make_roughness_grid(9, 9, 0.0f, 0.1f, 0.1f, 3.0f);
  Phase p = run_phase(g, rc);
  LogCapture log;
  obstacle_report(p.counts);
  // Label 1, then per direction a blank and 33 points, 33 of them land, 0 water.
  const std::string per_direction = std::string(" ") + "    33" + "   33" + "     0";
  // 5 characters for the label and 4 * 18 for the directions make the 77 checked below.
  const std::string row = "   1o" + per_direction + per_direction + per_direction + per_direction;
  const std::vector<std::string> expected = {
      " ",
      " statistics for topography source data   4",
      " ",
      " ",
      " statistics for topography source data   3",
      " ",
      row,
      " ",
      " statistics for topography source data   2",
      " ",
      " ",
      " statistics for topography source data   1",
      " ",
      row,
  };
  EXPECT_EQ(log.lines(), expected);
  EXPECT_EQ(row.size(), 77u);
  EXPECT_EQ(expected[1].size(), 42u);
  // Printing the report also releases the counts, so it can be done only once per run of the
  // phase.
  EXPECT_TRUE(p.counts.kndir.empty());
  EXPECT_TRUE(p.counts.kldir.empty());
  EXPECT_TRUE(p.counts.kwdir.empty());
}

// One printed row: the label, then for each direction the number of points in total, on land and
// on water.
struct ReportRow {
  std::int32_t label;
  std::int32_t all[4], land[4], water[4];
};

// The rows of each block of the report, by data category.
std::map<std::int32_t, std::vector<ReportRow>> parse_report(const std::vector<std::string>& lines) {
  std::map<std::int32_t, std::vector<ReportRow>> blocks;
  std::int32_t l = 0;
  const std::string head = " statistics for topography source data";
  for (const std::string& line : lines) {
    if (line.rfind(head, 0) == 0) {
      l = std::stoi(line.substr(head.size()));
      // Creates the entry even if no row follows, so that a printed but empty block can be told
      // from a missing one.
      blocks[l];
    } else if (line.size() > 1) {
      EXPECT_EQ(line.size(), 77u) << line;
      EXPECT_EQ(line[4], 'o') << line;
      ReportRow r{};
      r.label = std::stoi(line.substr(1, 3));
      for (int m = 0; m < 4; ++m) {
        // Each direction takes a blank and fields of 6, 5 and 6 characters, so they start at 5,
        // 23, 41 and 59.
        const std::size_t at = 5 + 18 * static_cast<std::size_t>(m);
        EXPECT_EQ(line[at], ' ') << line;
        r.all[m] = std::stoi(line.substr(at + 1, 6));
        r.land[m] = std::stoi(line.substr(at + 7, 5));
        r.water[m] = std::stoi(line.substr(at + 12, 6));
      }
      blocks[l].push_back(r);
    }
  }
  return blocks;
}

TEST(ObstacleReport, CountsOfRandomTerrain) {
  struct Case {
    const char* what;
    bool water;            // every third point water
    std::int32_t no_data;  // every no_data-th interior point without data (0: none)
  };
  const Case cases[] = {
      {"land only, data everywhere", false, 0},
      {"land and water, data everywhere", true, 0},
      {"some points without data", true, 5},
      {"no data anywhere", true, 1},
  };
  const RoughnessConstants rc = constants();
  for (const Case& c : cases) {
    RoughnessGrid g = make_roughness_grid(11, 11, 10.0f, 0.05f, 0.08f);
    // Seeded anew for each case, so all four see the same heights and differ only in water and
    // missing data.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> height(0.0f, 300.0f);
    for (float& h : g.hssb.span()) h = height(rng);
    std::int32_t interior = 0, without = 0;
    for (std::int32_t k = 1; k <= g.imjm; ++k) {
      if (c.water && k % 3 == 0) g.smk(k) = 1.0f;
      if (g.hbm2(k) == 0.0f) continue;
      ++interior;
      if (c.no_data != 0 && interior % c.no_data == 0) {
        g.isorc(k) = 0;
        ++without;
      }
    }
    Phase p = run_phase(g, rc);
    for (std::int32_t k = 1; k <= g.imjm; ++k) {
      if (g.hbm2(k) != 0.0f) continue;
      for (std::int32_t m = 1; m <= 4; ++m) {
        EXPECT_EQ(p.fields.z0eff(k, m), 0.15f) << c.what << " " << k;
        EXPECT_EQ(p.fields.zha(k, m), 0.0f) << c.what << " " << k;
        EXPECT_EQ(p.fields.zas(k, m), 0.0f) << c.what << " " << k;
      }
    }
    LogCapture log;
    obstacle_report(p.counts);
    const auto blocks = parse_report(log.lines());
    ASSERT_EQ(blocks.size(), 4u) << c.what;
    EXPECT_TRUE(blocks.at(4).empty()) << c.what;
    EXPECT_TRUE(blocks.at(2).empty()) << c.what;
    EXPECT_EQ(blocks.at(3).empty(), without == interior) << c.what;

    // Sized 5 so that the categories 1 to 4 can be used as indexes directly.
    std::int32_t total[5][4] = {};
    for (const auto& [l, rows] : blocks) {
      for (const ReportRow& r : rows) {
        EXPECT_GE(r.label, 1) << c.what;
        EXPECT_LE(r.label, 8) << c.what;
        for (int m = 0; m < 4; ++m) {
          EXPECT_EQ(r.all[m], r.land[m] + r.water[m]) << c.what << " row " << r.label;
          if (!c.water) {
            EXPECT_EQ(r.water[m], 0) << c.what;
          }
          // With isorc 0 everywhere, both counts of a point fall into category 1, so every total
          // there is even.
          if (without == interior) {
            EXPECT_EQ(r.all[m] % 2, 0) << c.what;
          }
          total[l][m] += r.all[m];
        }
      }
    }
    for (int m = 0; m < 4; ++m) {
      // A point without data is counted twice in block 1 and not at all in block 3. The grid has
      // 60 interior points; with every fifth lacking data, 12 do, giving 72 and 48.
      EXPECT_EQ(total[1][m], interior + without) << c.what;
      EXPECT_EQ(total[3][m], interior - without) << c.what;
    }
    // When every point has data, each adds the same to both blocks, so they must agree row by row.
    if (without == 0) {
      ASSERT_EQ(blocks.at(1).size(), blocks.at(3).size()) << c.what;
      for (std::size_t i = 0; i < blocks.at(1).size(); ++i) {
        const ReportRow& a = blocks.at(1)[i];
        const ReportRow& b = blocks.at(3)[i];
        EXPECT_EQ(a.label, b.label);
        for (int m = 0; m < 4; ++m) {
          EXPECT_EQ(a.all[m], b.all[m]);
          EXPECT_EQ(a.land[m], b.land[m]);
          EXPECT_EQ(a.water[m], b.water[m]);
        }
      }
    }
    // Random terrain of this roughness spreads over several rows.
    EXPECT_GE(blocks.at(1).size(), 3u) << c.what;
  }
}

TEST(ObstacleReport, NoObstacleAndOneObstacleShareRowOne) {
  // A single raised subbox gives point 60 one obstacle in every direction;
  // at every other point no line holds one.
  const RoughnessConstants rc = constants();
  RoughnessGrid g = make_roughness_grid(11, 11);
  const std::int32_t k = 60;
  ASSERT_NE(g.hbm2(k), 0.0f);
  g.hssb(2, 1, k) = 50.0f;
  const float ds[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  for (std::int32_t m = 1; m <= 4; ++m) {
    // Confirms the premise first: the walk must find exactly one obstacle in each direction, or
    // the counts below would not show that zero and one share a row.
    const DirectionSums d = direction_walk(m, k, g.hssb, g.ci, ds, rc);
    ASSERT_EQ(d.ndir, 1.0f) << m;
    ASSERT_EQ(d.htdir, 50.0f) << m;
  }
  Phase p = run_phase(g, rc);
  const std::int32_t n = g.interior_points();
  for (std::int32_t m = 1; m <= 4; ++m) {
    // Point 60 with its one obstacle and all the others with none land in the same row, so it
    // holds every interior point and the rows above it stay empty.
    EXPECT_EQ(p.counts.kndir(2, m, 3), n) << m;
    for (std::int32_t r = 3; r <= 17; ++r) EXPECT_EQ(p.counts.kndir(r, m, 3), 0) << m;
  }
}

}  // namespace
}  // namespace prep
