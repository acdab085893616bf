#include "prep/topo/terrain/placement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "prep/topo/geometry.hpp"
#include "support/log_capture.hpp"
#include "topo/terrain/test_grid.hpp"

namespace prep {
namespace {

using test::LogCapture;

constexpr float kR30sh = 1.0f / 1200.0f * 0.5f;  // 1/2400: half a source cell, degrees

// Totals over all boxes, quadrants and subboxes.
struct Totals {
  std::int64_t quadrant_count = 0;
  double quadrant_sum = 0;
  std::int64_t subbox_count = 0;
  double subbox_sum = 0;
};

Totals totals(const BoxSums& s) {
  Totals t;
  for (std::size_t i = 0; i < s.ndb.size(); ++i) {
    t.quadrant_count += s.ndb.data()[i];
    t.quadrant_sum += s.hsb.data()[i];
  }
  for (std::size_t i = 0; i < s.ndsb.size(); ++i) {
    t.subbox_count += s.ndsb.data()[i];
    t.subbox_sum += s.hssb.data()[i];
  }
  return t;
}

// A tile of ncol x nrow cells, all of height h.
Array<std::int16_t> tile_buffer(std::int32_t ncol, std::int32_t nrow, std::int16_t h) {
  Array<std::int16_t> iht(ncol, nrow);
  iht.fill(h);
  return iht;
}

// A one-cell tile whose four subpoints lie around (lon, lat), degrees:
// the subpoints of cell (1, 1) are 1/2400 apart, starting 1/2400 east of
// the west edge and 1/2400 south of the north edge.
CurrentTile cell_around(float lon, float lat) {
  CurrentTile t;
  t.awlo = lon - 3.0f * kR30sh / 2.0f;
  t.alt0d = lat + kR30sh / 2.0f;
  t.nlat = 1;
  t.nlo1 = 1;
  t.nlo2 = 1;
  return t;
}

const GridWindow kWholeBand{-90.0f, -180.0f, 90.0f, 180.0f};

// The box and subbox that the geometry gives a geographic point (degrees).
struct Where {
  bool inside = false;
  std::int32_t k = 0, issb = 0, jssb = 0;
};

Where locate(float lon, float lat) {
  float alm = lon * kDtr;
  float aph = lat * kDtr;
  Where w;
  float p = 0, q = 0;
  pqk_new(alm, aph, w.inside, p, q, w.k);
  w.issb = static_cast<std::int32_t>(4.0f * p) + 1;
  w.jssb = static_cast<std::int32_t>(4.0f * q) + 1;
  return w;
}

class Placement : public testing::Test {
 protected:
  // 5 x 5 grid centred on (0, 0): box 12 is the centre H point's.
  void SetUp() override {
    test::set_shared_grid(test::centred_grid(5, 5, 0.0105f, 0.0095f));
    create_box_arrays(grid_const.imjm, sums);
  }
  BoxSums sums;
  LogCapture log;
};

TEST_F(Placement, BoxArraysStartEmpty) {
  EXPECT_EQ(sums.ndb.extent1(), 23);
  EXPECT_EQ(sums.ndb.extent2(), 4);
  EXPECT_EQ(sums.ndsb.extent1(), 4);
  EXPECT_EQ(sums.ndsb.extent2(), 4);
  EXPECT_EQ(sums.ndsb.extent3(), 23);
  const Totals t = totals(sums);
  EXPECT_EQ(t.quadrant_count + t.subbox_count, 0);
  EXPECT_EQ(t.quadrant_sum + t.subbox_sum, 0.0);
}

// A cell east, west, north or south of the centre H point lands in that
// quadrant (1 east, 2 west, 3 north, 4 south) and in the subbox of its
// diagonal-frame position: issb grows toward the north-east, jssb toward the
// north-west.
TEST_F(Placement, CellLandsInItsQuadrantAndSubbox) {
  struct Case {
    const char* where;
    float lon, lat;
    std::int32_t m, issb, jssb;
  };
  const Case cases[] = {
      {"east", 0.0045f, 0.0f, 1, 3, 2},
      {"west", -0.0045f, 0.0f, 2, 2, 3},
      {"north", 0.0f, 0.004f, 3, 3, 3},
      {"south", 0.0f, -0.004f, 4, 2, 2},
  };
  const Array<std::int16_t> iht = tile_buffer(1, 1, 250);
  for (const Case& c : cases) {
    create_box_arrays(grid_const.imjm, sums);
    place_tile(iht, cell_around(c.lon, c.lat), kWholeBand, sums);
    EXPECT_EQ(sums.ndb(12, c.m), 4) << c.where;
    EXPECT_EQ(sums.hsb(12, c.m), 1000.0f) << c.where;
    EXPECT_EQ(sums.ndsb(c.issb, c.jssb, 12), 4) << c.where;
    EXPECT_EQ(sums.hssb(c.issb, c.jssb, 12), 1000.0f) << c.where;
    const Totals t = totals(sums);
    EXPECT_EQ(t.quadrant_count, 4) << c.where;
    EXPECT_EQ(t.subbox_count, 4) << c.where;
  }
  EXPECT_EQ(log.text(), "");
}

// Rows are chosen by their cell-centre latitude alone: a row at either edge
// of the window is used (with its northern sub-row, even north of apmx), a
// row less than 1/2400 south of apmn is not (though its northern sub-row lies
// inside the band).
TEST_F(Placement, RowsOfTheWindowBand) {
  // Five rows of three cells; row r has height 10^(r-1), so the sum tells
  // which rows were placed.
  Array<std::int16_t> iht(3, 5);
  for (std::int32_t r = 1; r <= 5; ++r) {
    for (std::int32_t i = 1; i <= 3; ++i) {
      iht(i, r) = static_cast<std::int16_t>(std::pow(10, r - 1));
    }
  }
  CurrentTile tile;
  tile.awlo = -0.001f;
  tile.alt0d = 0.002f;
  tile.nlat = 5;
  tile.nlo1 = 1;
  tile.nlo2 = 3;
  const auto tlat = [&](std::int32_t r) {
    return tile.alt0d - static_cast<float>(2 * r - 1) * kR30sh;
  };
  const float up = std::numeric_limits<float>::infinity();

  struct Case {
    const char* what;
    float apmn, apmx;
    std::int32_t nlo1, nlo2;
    std::int64_t count;
    double sum;
  };
  const Case cases[] = {
      {"rows at both edges", tlat(3), tlat(2), 1, 3, 2 * 12, 12.0 * 110},
      {"row just south of apmn", std::nextafter(tlat(4), up), 1.0f, 1, 3, 3 * 12, 12.0 * 111},
      {"row just north of apmx", -1.0f, std::nextafter(tlat(2), -up), 1, 3, 3 * 12, 12.0 * 11100},
      {"columns 2 to 3", -1.0f, 1.0f, 2, 3, 5 * 8, 8.0 * 11111},
      {"no columns", -1.0f, 1.0f, 3, 2, 0, 0.0},
  };
  for (const Case& c : cases) {
    create_box_arrays(grid_const.imjm, sums);
    tile.nlo1 = c.nlo1;
    tile.nlo2 = c.nlo2;
    place_tile(iht, tile, GridWindow{c.apmn, -180.0f, c.apmx, 180.0f}, sums);
    const Totals t = totals(sums);
    EXPECT_EQ(t.quadrant_count, c.count) << c.what;
    EXPECT_EQ(t.subbox_count, c.count) << c.what;
    EXPECT_EQ(t.quadrant_sum, c.sum) << c.what;
    EXPECT_EQ(t.subbox_sum, c.sum) << c.what;
  }
}

// Near 60 degrees a sub-row whose cosine is 0.5 or less has one sub-column,
// at the cell's east edge, instead of two (centre and east edge).
TEST(PlacementNearSixty, SubColumnsOfEachSubRow) {
  // A grid of small boxes around 60 N (rotated = geographic for tph0d = 0):
  // 1/2400 degree east is more than a quarter box, so the centre and the
  // east edge of a cell fall in different subboxes.
  test::TestGrid g = test::centred_grid(5, 5, 0.0008f, 0.0009f);
  g.sbd = 60.0f - 2.0f * g.dphd;
  test::set_shared_grid(g);

  struct Case {
    const char* what;
    float alt0d;              // the cell's north edge
    std::int32_t columns[2];  // sub-columns of the southern and the northern sub-row
  };
  const Case cases[] = {
      {"both sub-rows below", 60.0f - 0.0006f, {2, 2}},
      {"sub-rows straddle 60 degrees", 60.0f + kR30sh / 2.0f, {2, 1}},
      {"both sub-rows beyond", 60.0f + 0.0012f, {1, 1}},
  };
  const Array<std::int16_t> iht = tile_buffer(1, 1, 7);
  for (const Case& c : cases) {
    CurrentTile tile;
    tile.awlo = -0.0006f;
    tile.alt0d = c.alt0d;
    tile.nlat = 1;
    tile.nlo1 = 1;
    tile.nlo2 = 1;
    BoxSums sums;
    create_box_arrays(grid_const.imjm, sums);
    place_tile(iht, tile, kWholeBand, sums);

    // Expected subpoints: the cell centre column tlon and the east edge
    // tlon + 1/2400, on the sub-rows tlat and tlat + 1/2400.
    const float tlat = tile.alt0d - kR30sh;
    const float tlon = tile.awlo + kR30sh;
    Array<std::int32_t> expected(4, 4, grid_const.imjm);
    std::int32_t n = 0;
    for (std::int32_t row = 0; row < 2; ++row) {
      const float lat = tlat + static_cast<float>(2 * row) * (kR30sh / 2.0f);
      const Where centre = locate(tlon, lat);
      const Where east = locate(tlon + kR30sh, lat);
      ASSERT_TRUE(centre.inside && east.inside) << c.what;
      ASSERT_FALSE(centre.issb == east.issb && centre.jssb == east.jssb) << c.what;
      if (c.columns[row] == 2) {
        expected(centre.issb, centre.jssb, centre.k) += 1;
        ++n;
      }
      expected(east.issb, east.jssb, east.k) += 1;
      ++n;
    }
    EXPECT_EQ(totals(sums).quadrant_count, n) << c.what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(sums.ndsb.data()[i], expected.data()[i]) << c.what << ", subbox element " << i;
    }
  }
}

// Where two placed tiles meet, the shared row or column is placed with each
// tile's heights: north edge 5 row 6001 meets north edge 0 row 1, and west
// edge -5 column 6001 meets west edge 0 column 1.
TEST_F(Placement, TileSeamsArePlacedTwice) {
  Array<std::int16_t> iht(kTileSide, kTileSide);
  struct Seam {
    const char* what;
    CurrentTile first, second;
    std::int32_t first_col, first_row, second_col, second_row;  // the shared cells' index
    GridWindow band;
  };
  const Seam seams[] = {
      {"row seam",
       {0.0f, 5.0f, kTileSide, 1, 3},
       {0.0f, 0.0f, kTileSide, 1, 3},
       0,
       kTileSide,
       0,
       1,
       {-0.0006f, -180.0f, -0.0002f, 180.0f}},
      {"column seam",
       {-5.0f, 0.002f, kTileSide, kTileSide, kTileSide},
       {0.0f, 0.002f, kTileSide, 1, 1},
       kTileSide,
       0,
       1,
       0,
       {-0.0005f, -180.0f, 0.002f, 180.0f}},
  };
  // Heights 100 in the first tile's shared cells, 300 in the second's; the
  // band holds no other row with cells in the grid.
  const auto set_shared = [&](std::int32_t col, std::int32_t row, std::int16_t h) {
    iht.fill(0);
    for (std::int32_t r = 1; r <= kTileSide; ++r) {
      for (std::int32_t i = 1; i <= kTileSide; ++i) {
        if ((col == 0 || i == col) && (row == 0 || r == row)) iht(i, r) = h;
      }
    }
  };
  for (const Seam& s : seams) {
    create_box_arrays(grid_const.imjm, sums);
    set_shared(s.first_col, s.first_row, 100);
    place_tile(iht, s.first, s.band, sums);
    const Totals once = totals(sums);
    const std::vector<std::int32_t> first(sums.ndsb.data(), sums.ndsb.data() + sums.ndsb.size());
    ASSERT_GT(once.quadrant_count, 0) << s.what;
    EXPECT_EQ(once.quadrant_sum, 100.0 * static_cast<double>(once.quadrant_count)) << s.what;

    set_shared(s.second_col, s.second_row, 300);
    place_tile(iht, s.second, s.band, sums);
    const Totals twice = totals(sums);
    EXPECT_EQ(twice.quadrant_count, 2 * once.quadrant_count) << s.what;
    EXPECT_EQ(twice.quadrant_sum, 4.0 * once.quadrant_sum) << s.what;
    for (std::size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(sums.ndsb.data()[i], 2 * first[i]) << s.what << ", subbox element " << i;
    }
  }
}

TEST_F(Placement, MissingTileAddsCountsWithHeightZero) {
  const CurrentTile tile = cell_around(0.0045f, 0.0f);
  place_tile(tile_buffer(1, 1, 250), tile, kWholeBand, sums);
  place_tile(tile_buffer(1, 1, 0), tile, kWholeBand, sums);
  EXPECT_EQ(sums.ndb(12, 1), 8);
  EXPECT_EQ(sums.hsb(12, 1), 1000.0f);
  EXPECT_EQ(sums.ndsb(3, 2, 12), 8);
  EXPECT_EQ(sums.hssb(3, 2, 12), 1000.0f);
}

// Subpoints that the geometry puts in no box add nothing anywhere and write
// no line: far outside the grid, and inside its rectangle but west of the
// first box (0.6 steps west of wbd and north of sbd).
TEST_F(Placement, SubpointsOutsideEveryBoxChangeNothing) {
  const float outside_lon = model_grids.wbd - 0.6f * model_grids.dlmd;
  const float outside_lat = model_grids.sbd + 0.6f * model_grids.dphd;
  const CurrentTile tiles[] = {cell_around(10.0f, 45.0f), cell_around(outside_lon, outside_lat)};
  for (const CurrentTile& tile : tiles) {
    place_tile(tile_buffer(1, 1, 250), tile, kWholeBand, sums);
  }
  const Totals t = totals(sums);
  EXPECT_EQ(t.quadrant_count + t.subbox_count, 0);
  EXPECT_EQ(t.quadrant_sum + t.subbox_sum, 0.0);
  EXPECT_EQ(log.text(), "");
}

// Beyond 2^24 a 32-bit sum rounds, so its bits depend on the order of the
// additions: rows north to south, columns west to east.
TEST(PlacementSums, Are32BitInVisitingOrder) {
  // Large boxes, so that a block of 20 x 20 cells east of the centre lies in
  // the east quadrant of the centre box.
  test::set_shared_grid(test::centred_grid(5, 5, 0.05f, 0.05f));
  BoxSums sums;
  create_box_arrays(grid_const.imjm, sums);
  constexpr std::int32_t kN = 20;
  Array<std::int16_t> iht(kN, kN);
  for (std::int32_t r = 1; r <= kN; ++r) {
    for (std::int32_t i = 1; i <= kN; ++i) {
      iht(i, r) = static_cast<std::int16_t>(30001 + (7 * i + 13 * r * r) % 2741);
    }
  }
  CurrentTile tile;
  tile.awlo = 0.025f - 0.5f * kN / 1200.0f;
  tile.alt0d = 0.5f * kN / 1200.0f;
  tile.nlat = kN;
  tile.nlo1 = 1;
  tile.nlo2 = kN;
  place_tile(iht, tile, kWholeBand, sums);

  float expected = 0.0f;
  for (std::int32_t r = 1; r <= kN; ++r) {
    for (std::int32_t i = 1; i <= kN; ++i) {
      for (int s = 0; s < 4; ++s) expected = static_cast<float>(iht(i, r)) + expected;
    }
  }
  ASSERT_EQ(sums.ndb(12, 1), 4 * kN * kN);
  EXPECT_GT(expected, 16777216.0f);
  EXPECT_EQ(sums.hsb(12, 1), expected);
}

TEST(QuadrantMeans, DivideByTheCountOrGiveZero) {
  BoxSums sums;
  create_box_arrays(2, sums);
  sums.hsb(1, 1) = 10.0f;
  sums.ndb(1, 1) = 3;
  sums.hsb(1, 2) = 7.0f;  // not reachable by placement; an empty quadrant still gives 0
  sums.hsb(2, 4) = 600.0f;
  sums.ndb(2, 4) = 4;
  quadrant_means(sums);
  EXPECT_EQ(sums.hsb(1, 1), 10.0f / 3.0f);
  EXPECT_EQ(sums.hsb(1, 2), 0.0f);
  EXPECT_EQ(sums.hsb(2, 4), 150.0f);
  EXPECT_EQ(sums.ndb(1, 1), 3);
  EXPECT_EQ(sums.ndb(2, 4), 4);
}

}  // namespace
}  // namespace prep
