#include "prep/topo/layout.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/log_capture.hpp"

namespace {

using prep::kCedFill;

// --- conh12 ---------------------------------------------------------------

struct Spread {
  const char* name;
  std::int32_t im, jm, lm;
  std::vector<float> expected;  // -1 where the output keeps what it held
};

TEST(Conh12, SpreadsCompactRowsAndRepeatsTheLastColumnOfEvenRows) {
  const Spread cases[] = {
      {"3 x 3", 3, 3, 1, {1, 2, 3, 4, 5, 5, 6, 7, 8}},
      // Row jm is even and gets no repeated column.
      {"3 x 4", 3, 4, 1, {1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10, -1}},
      {"3 x 3, two levels",
       3,
       3,
       2,
       {1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10, 11, 12, 13, 13, 14, 15, 16}},
  };
  for (const Spread& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t imjm = c.im * c.jm - c.jm / 2;
    std::vector<float> h1(static_cast<std::size_t>(imjm * c.lm));
    for (std::size_t n = 0; n < h1.size(); ++n) h1[n] = static_cast<float>(n + 1);
    std::vector<float> h2(c.expected.size(), -1.0f);
    prep::conh12(h1, imjm, c.lm, h2, c.im, c.jm);
    EXPECT_EQ(h2, c.expected);
  }
}

// --- ced_ij ---------------------------------------------------------------

using Gds = std::array<std::int32_t, 200>;

// A grid description with elements counted from 1; angles in millidegrees.
Gds grid(std::int32_t columns, std::int32_t rows, std::int32_t lat1, std::int32_t lon1,
         std::int32_t lat2, std::int32_t lon2, std::int32_t scan = 0) {
  Gds g{};
  g[2 - 1] = columns;
  g[3 - 1] = rows;
  g[4 - 1] = lat1;
  g[5 - 1] = lon1;
  g[7 - 1] = lat2;
  g[8 - 1] = lon2;
  g[11 - 1] = scan;
  return g;
}

// The gridded mask data sets, with the elements ced_ij does not read set as
// the mask builder sets them.
Gds mask_grid(std::int32_t columns, std::int32_t rows, std::int32_t lat1, std::int32_t lon1,
              std::int32_t lat2, std::int32_t lon2, std::int32_t spacing) {
  Gds g = grid(columns, rows, lat1, lon1, lat2, lon2);
  g[6 - 1] = 128;
  g[9 - 1] = spacing;
  g[10 - 1] = spacing;
  return g;
}

const Gds kMask2 = mask_grid(4501, 2101, 9983, 179983, 80017, -29983, 33);
const Gds kMask4 = mask_grid(5400, 2700, -89933, -179933, 89933, 179933, 67);
const Gds kMask8 = mask_grid(2700, 1350, -89967, -179967, 89967, 179967, 133);
const Gds kGlobal1 = grid(360, 181, -90000, 0, 90000, 359000);

float bits(std::uint32_t b) {
  return std::bit_cast<float>(b);
}

struct Lookup {
  const char* name;
  const Gds* gds;
  float rlat, rlon;
  float x, y;  // kCedFill for a point outside the accepted range
  float tol;   // 0: the exact bits
};

void expect_lookup(const Lookup& c) {
  SCOPED_TRACE(c.name);
  float x = 0.0f, y = 0.0f;
  prep::ced_ij(c.rlat, c.rlon, x, y, *c.gds);
  if (c.tol == 0.0f) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(x), std::bit_cast<std::uint32_t>(c.x)) << x;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(y), std::bit_cast<std::uint32_t>(c.y)) << y;
  } else {
    EXPECT_NEAR(x, c.x, c.tol);
    EXPECT_NEAR(y, c.y, c.tol);
  }
}

TEST(CedIj, GlobalOneDegreeGrid) {
  prep::test::LogCapture log;
  const Lookup cases[] = {
      // Row 101.5 comes out one step below: the first row lies a little south of 90 S.
      {"interior point", &kGlobal1, 10.5f, 20.25f, 21.25f, bits(0x42caffff), 0.0f},
      {"west longitude", &kGlobal1, 10.5f, -10.0f, 351.0f, bits(0x42caffff), 0.0f},
      {"between the last and the first column", &kGlobal1, 10.5f, 359.9f, 360.9f, 101.5f, 1e-3f},
      {"south pole", &kGlobal1, -90.0f, 0.0f, 1.0f, 1.0f, 1e-4f},
      {"latitude beyond the pole", &kGlobal1, 95.0f, 20.0f, kCedFill, kCedFill, 0.0f},
      {"longitude beyond 360", &kGlobal1, 0.0f, 361.0f, kCedFill, kCedFill, 0.0f},
  };
  for (const Lookup& c : cases) expect_lookup(c);
  EXPECT_EQ(log.text(), "");
}

// The accepted columns reach one beyond the last, and one more when the
// columns close the circle (360 over the spacing rounds to the column count).
TEST(CedIj, AcceptedColumns) {
  const Gds open = grid(350, 181, -90000, 0, 90000, 349000);
  const Gds closing = grid(360, 181, -90000, 0, 90000, 358749);  // 360.25 columns per circle
  const Lookup cases[] = {
      {"open grid, one column beyond the last", &open, 0.0f, 350.0f, 351.0f, 91.0f, 1e-4f},
      {"open grid, past that", &open, 0.0f, 350.5f, kCedFill, kCedFill, 0.0f},
      {"closing grid, two columns beyond", &closing, 0.0f, 359.9f, 361.1517f, 91.0f, 1e-3f},
  };
  for (const Lookup& c : cases) expect_lookup(c);
}

// Exact positions on the three mask data grids. They pin the column spacing
// of these wide grids bit for bit, so that the special case for grids
// narrower than one degree cannot touch them.
TEST(CedIj, MaskDataGrids) {
  prep::test::LogCapture log;
  const Lookup cases[] = {
      {"2-minute first point", &kMask2, 9.983f, 179.983f, 1.0f, bits(0x3f7ffe20), 0.0f},
      {"2-minute last point", &kMask2, 80.017f, -29.983f, 4501.0f, bits(0x45034fff), 0.0f},
      {"2-minute across the meridian", &kMask2, 45.0f, 180.0f, bits(0x3fc19c33), bits(0x44835fff),
       0.0f},
      {"2-minute beyond the last column", &kMask2, 45.0f, -29.9f, kCedFill, kCedFill, 0.0f},
      {"2-minute south of the data", &kMask2, 5.0f, 200.0f, kCedFill, kCedFill, 0.0f},
      {"4-minute first point", &kMask4, -89.933f, -179.933f, 1.0f, bits(0x3f8003c0), 0.0f},
      {"4-minute last point", &kMask4, 89.933f, 179.933f, 5400.0f, bits(0x4528bfff), 0.0f},
      {"4-minute west longitude", &kMask4, 45.0f, -100.0f, bits(0x44960713), bits(0x44fd3816),
       0.0f},
      {"4-minute the same longitude east", &kMask4, 45.0f, 260.0f, bits(0x44960713),
       bits(0x44fd3816), 0.0f},
      {"8-minute first point", &kMask8, -89.967f, -179.967f, 1.0f, 1.0f, 0.0f},
      {"8-minute last point", &kMask8, 89.967f, 179.967f, 2700.0f, bits(0x44a8c001), 0.0f},
      {"8-minute at the meridian", &kMask8, 0.0f, 180.0f, bits(0x4528c3f4), bits(0x4428e001), 0.0f},
  };
  for (const Lookup& c : cases) expect_lookup(c);
  EXPECT_EQ(log.text(), "");
}

TEST(CedIj, FourMinuteGridWrapsAcrossTheMeridianAndLogsIt) {
  prep::test::LogCapture log;
  float x = 0.0f, y = 0.0f;
  prep::ced_ij(10.0f, 180.03f, x, y, kMask4);
  // Column 5401.454... reduced by the 5401 accepted columns.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(x), 0x3ee88000u) << x;
  EXPECT_NEAR(y, 1500.556f, 1e-3f);
  EXPECT_EQ(log.lines(), std::vector<std::string>{" xpts now:    0.4541016    "});
}

TEST(CedIj, EightMinuteGridNeverWrapsEastLongitudes) {
  prep::test::LogCapture log;
  float highest = 0.0f;
  for (int k = 0; k <= 36000; ++k) {
    const float rlon = 0.01f * static_cast<float>(k);
    float x = 0.0f, y = 0.0f;
    prep::ced_ij(0.0f, rlon, x, y, kMask8);
    ASSERT_NE(x, kCedFill) << rlon;
    if (x > highest) highest = x;
  }
  EXPECT_LT(highest, 2700.6f);
  EXPECT_EQ(log.text(), "");
}

// 61 columns from 10.0 to 10.5 degrees east, 11 rows from 10.0 to 11.0 north:
// the column spacing is the grid's own width over 60 columns.
TEST(CedIj, GridNarrowerThanOneDegree) {
  const Gds eastward = grid(61, 11, 10000, 10000, 11000, 10500);
  const Gds westward = grid(61, 11, 10000, 10500, 11000, 10000, 128);
  const Lookup cases[] = {
      {"middle column", &eastward, 10.5f, 10.25f, 31.0f, 6.0f, 1e-3f},
      {"first point", &eastward, 10.0f, 10.0f, 1.0f, 1.0f, 1e-3f},
      {"last point", &eastward, 11.0f, 10.5f, 61.0f, 11.0f, 1e-3f},
      {"east of the grid", &eastward, 10.5f, 10.7f, kCedFill, kCedFill, 0.0f},
      {"columns westward: middle", &westward, 10.5f, 10.25f, 31.0f, 6.0f, 1e-3f},
      {"columns westward: first", &westward, 10.5f, 10.5f, 1.0f, 6.0f, 1e-3f},
      {"columns westward: last", &westward, 10.5f, 10.0f, 61.0f, 6.0f, 1e-3f},
  };
  for (const Lookup& c : cases) expect_lookup(c);
}

}  // namespace
