#include "prep/topo/seamask/classify.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "prep/topo/geometry.hpp"
#include "support/log_capture.hpp"

namespace {

using prep::ClassifyParams;
using prep::MaskSource;
using prep::test::LogCapture;
using Lines = std::vector<std::string>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A description of a 1-degree data grid whose first point lies at 0 N, 10 E:
// data point (c, r) sits at latitude r-1 and longitude 9+c, so ced_ij returns
// exactly (c, r) there and fractional positions in between.
std::array<std::int32_t, 200> one_degree_gds(std::int32_t nx, std::int32_t ny) {
  std::array<std::int32_t, 200> g{};
  g[1] = nx;
  g[2] = ny;
  g[3] = 0;
  g[4] = 10000;
  g[5] = 128;
  g[6] = (ny - 1) * 1000;
  g[7] = 10000 + (nx - 1) * 1000;
  return g;
}

float lat_of_row(float r) {
  return r - 1.0f;
}
float lon_of_column(float c) {
  return 9.0f + c;
}

// A small data array of nx x ny values, first index fastest.
template <class T>
struct Data {
  std::int32_t nx, ny;
  std::vector<T> v;
  Data(std::int32_t nx_, std::int32_t ny_, T fill) : nx(nx_), ny(ny_), v(nx_ * ny_, fill) {}
  T& at(std::int32_t i, std::int32_t j) { return v[(i - 1) + nx * (j - 1)]; }
};

struct Lookup {
  std::array<std::int32_t, 200> gds;
  ClassifyParams p;
};

Lookup make_lookup(MaskSource source, std::int32_t nx, std::int32_t ny, std::int32_t ilimit,
                   std::int32_t jlimit, float fraclk, std::int32_t khl22 = 1) {
  Lookup s{one_degree_gds(nx, ny), {}};
  s.p = ClassifyParams{source, ilimit, jlimit, {}, fraclk, khl22};
  return s;
}

// Classifies the point at data position (c, r) with the gds of `s`.
template <class T>
float classify_at(Lookup& s, const Data<T>& d, float c, float r, std::int32_t k = 100) {
  s.p.gds = s.gds;
  return prep::classify_point<T>(s.p, std::span<const T>(d.v), d.nx, d.ny, k, lat_of_row(r),
                                 lon_of_column(c));
}

const std::string kGriddedEdge = " too close to boundary...just use n.n.";

TEST(NearestIndex, TruncatesTheShiftedPositionTowardZero) {
  struct Case {
    float x;
    std::int32_t want;
  };
  const Case cases[] = {{2.5f, 3}, {2.49f, 2}, {0.49f, 0}, {-0.6f, 0}, {-999.0f, -998}, {1.0f, 1}};
  for (const Case& c : cases) EXPECT_EQ(prep::nearest_index(c.x), c.want) << c.x;
}

TEST(HpointPosition, MapsCompactIndicesToColumnAndRow) {
  // im = 3: rows of 3, 2, 3, 2 points.
  const std::int32_t want[][2] = {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2},
                                  {1, 3}, {2, 3}, {3, 3}, {1, 4}, {2, 4}};
  for (std::int32_t k = 1; k <= 10; ++k) {
    std::int32_t i = 0, j = 0;
    prep::hpoint_position(k, 3, 5, i, j);
    EXPECT_EQ(i, want[k - 1][0]) << k;
    EXPECT_EQ(j, want[k - 1][1]) << k;
  }
}

TEST(PositionDegrees, GivesDegreesEastInZeroTo360) {
  float lat = 0.0f, lon = 0.0f;
  // Longitude 0 (either sign) is 360 degrees east, not 0.
  prep::position_degrees(0.0f, 0.0f, lat, lon);
  EXPECT_EQ(lon, 360.0f);
  prep::position_degrees(0.0f, -0.0f, lat, lon);
  EXPECT_EQ(lon, 360.0f);
  // Radians positive west: 10 degrees west is 350 east, 10 degrees east is 10.
  prep::position_degrees(0.5f, 10.0f * prep::kDtr, lat, lon);
  EXPECT_NEAR(lon, 350.0f, 1e-4f);
  EXPECT_EQ(lat, 0.5f * 57.29578f);
  prep::position_degrees(0.0f, -10.0f * prep::kDtr, lat, lon);
  EXPECT_NEAR(lon, 10.0f, 1e-4f);
}

TEST(ClassifyGridded, LandFractionAgainstTheThreshold) {
  struct Case {
    const char* name;
    float fill;    // every data value
    float centre;  // the value at the nearest point (3, 3)
    float fraclk;
    float want;
  };
  const Case cases[] = {
      {"all land is land", 1.0f, 1.0f, 0.5f, 0.0f},
      {"all water is water", 0.0f, 0.0f, 0.5f, 1.0f},
      {"all land at fraclk 1 is water", 1.0f, 1.0f, 1.0f, 1.0f},
      {"all water at negative fraclk is land", 0.0f, 0.0f, -0.1f, 0.0f},
      {"all water at fraclk 0 is water", 0.0f, 0.0f, 0.0f, 1.0f},
      {"one land value at fraclk 0 is land", 0.0f, 1.0f, 0.0f, 0.0f},
      // A NaN makes the fraction NaN: water even below a negative threshold.
      {"NaN in the block", 0.0f, kNaN, -1.0f, 1.0f},
      // 2.0 counts as 2 (2/9 > 0.2); counted as land it would give 1/9.
      {"2.0 counts as 2", 0.0f, 2.0f, 0.2f, 0.0f},
  };
  for (const Case& c : cases) {
    Data<float> d(5, 5, c.fill);
    d.at(3, 3) = c.centre;
    Lookup s = make_lookup(MaskSource::gridded_file, 5, 5, 1, 1, c.fraclk);
    LogCapture log;
    EXPECT_EQ(classify_at(s, d, 3.0f, 3.0f), c.want) << c.name;
    EXPECT_EQ(log.text(), "") << c.name;  // the gridded window branch logs nothing
  }
}

TEST(ClassifyGridded, FractionEqualToTheThresholdIsWater) {
  // A single-point block (limits 0) of 0.5: water at 0.5, land below it.
  Data<float> d(3, 3, 0.5f);
  Lookup s = make_lookup(MaskSource::gridded_file, 3, 3, 0, 0, 0.5f);
  EXPECT_EQ(classify_at(s, d, 2.0f, 2.0f), 1.0f);
  s.p.fraclk = 0.49f;
  EXPECT_EQ(classify_at(s, d, 2.0f, 2.0f), 0.0f);
}

TEST(ClassifyGridded, BlockCoversOnlyItsWindow) {
  // Land everywhere outside the 3x3 block around (3, 3): a block read one
  // column or row too wide would see it.
  Data<float> d(5, 5, 1.0f);
  for (int j = 2; j <= 4; ++j)
    for (int i = 2; i <= 4; ++i) d.at(i, j) = 0.0f;
  Lookup s = make_lookup(MaskSource::gridded_file, 5, 5, 1, 1, 0.0f);
  EXPECT_EQ(classify_at(s, d, 3.0f, 3.0f), 1.0f);
  // A 5x1 block (ilimit 2, jlimit 0) along row 3 holds two land values.
  s.p.ilimit = 2;
  s.p.jlimit = 0;
  EXPECT_EQ(classify_at(s, d, 3.0f, 3.0f), 0.0f);
}

TEST(ClassifyGridded, WindowOrNearestPointAtTheDataEdges) {
  // 5 x 4 data, land everywhere except water at the corners, so that the
  // nearest-point rule (corner values) and the window (mostly land) differ.
  Data<float> d(5, 4, 1.0f);
  d.at(1, 1) = d.at(5, 1) = d.at(1, 4) = d.at(5, 4) = 0.0f;
  struct Case {
    std::int32_t ilimit, jlimit;
    float c, r;
    bool nearest;  // takes the nearest-point rule
    float want;
  };
  const Case cases[] = {
      // ilimit 1: column 2 and nx-1 take the window, 1 and nx the rule.
      {1, 0, 2.0f, 1.0f, false, 0.0f},
      {1, 0, 1.0f, 1.0f, true, 1.0f},
      {1, 0, 4.0f, 1.0f, false, 0.0f},
      {1, 0, 5.0f, 1.0f, true, 1.0f},
      // jlimit 1: row 2 and ny-1 take the window, 1 and ny the rule.
      {0, 1, 1.0f, 2.0f, false, 0.0f},
      {0, 1, 1.0f, 1.0f, true, 1.0f},
      {0, 1, 5.0f, 3.0f, false, 0.0f},
      {0, 1, 5.0f, 4.0f, true, 1.0f},
      // Limits 0: every data point is a window of one, corners included.
      {0, 0, 1.0f, 1.0f, false, 1.0f},
      {0, 0, 5.0f, 4.0f, false, 1.0f},
      {0, 0, 2.0f, 4.0f, false, 0.0f},
      // The nearest column of x = 2.5 is 3; of 4.49, 4.
      {2, 0, 2.5f, 2.0f, false, 0.0f},
      {1, 0, 4.49f, 1.0f, false, 0.0f},
      {1, 0, 4.5f, 1.0f, true, 1.0f},
      // A half-width out of the integer range (INT32_MIN from the
      // conversion) never fits: the rule, without an overflow.
      {std::numeric_limits<std::int32_t>::min(), 0, 3.0f, 2.0f, true, 0.0f},
      {0, std::numeric_limits<std::int32_t>::min(), 3.0f, 2.0f, true, 0.0f},
  };
  for (const Case& c : cases) {
    Lookup s = make_lookup(MaskSource::gridded_file, 5, 4, c.ilimit, c.jlimit, 0.5f);
    LogCapture log;
    EXPECT_EQ(classify_at(s, d, c.c, c.r), c.want) << c.c << "," << c.r;
    EXPECT_EQ(log.lines(), c.nearest ? Lines{kGriddedEdge} : Lines{}) << c.c << "," << c.r;
  }
}

TEST(ClassifyGridded, NearestValues) {
  struct Case {
    float v;
    float want;
    const char* bad_line;  // nullptr: no bad-value line
  };
  const Case cases[] = {
      {1.0f, 0.0f, nullptr},
      {0.0f, 1.0f, nullptr},
      {-0.0f, 1.0f, nullptr},
      {0.5f, 1.0f, " bad seabyte value!!!!!             1            3   0.5000000    "},
      {2.0f, 1.0f, " bad seabyte value!!!!!             1            3    2.000000    "},
      {-1.0f, 1.0f, " bad seabyte value!!!!!             1            3   -1.000000    "},
  };
  for (const Case& c : cases) {
    Data<float> d(3, 3, 0.0f);
    d.at(1, 3) = c.v;
    Lookup s = make_lookup(MaskSource::gridded_file, 3, 3, 1, 1, 0.5f);
    LogCapture log;
    EXPECT_EQ(classify_at(s, d, 1.0f, 3.0f), c.want) << c.v;
    Lines want{kGriddedEdge};
    if (c.bad_line) want.push_back(c.bad_line);
    EXPECT_EQ(log.lines(), want) << c.v;
  }
}

TEST(ClassifyGridded, NearestNaNIsABadValue) {
  Data<float> d(3, 3, 0.0f);
  d.at(3, 1) = kNaN;
  Lookup s = make_lookup(MaskSource::gridded_file, 3, 3, 1, 1, 0.5f);
  LogCapture log;
  EXPECT_EQ(classify_at(s, d, 3.0f, 1.0f), 1.0f);
  const Lines lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], kGriddedEdge);
  EXPECT_EQ(lines[1].rfind(" bad seabyte value!!!!!             3            1 ", 0), 0u);
}

TEST(ClassifyGridded, NearestPositionOutsideTheDataReadsNothing) {
  // Land everywhere: any value read would make the point land.
  Data<float> d(4, 3, 1.0f);
  struct Case {
    const char* name;
    float lat, lon;
  };
  const Case cases[] = {
      // ced_ij accepts up to one spacing beyond the grid.
      {"row 0 (y 0.49)", lat_of_row(0.49f), lon_of_column(2.0f)},
      {"row ny+1", lat_of_row(3.6f), lon_of_column(2.0f)},
      {"column nx+1", lat_of_row(2.0f), lon_of_column(4.6f)},
      // Outside the accepted range: ced_ij's -999 gives -998.
      {"outside the grid", 60.0f, lon_of_column(2.0f)},
  };
  for (const Case& c : cases) {
    Lookup s = make_lookup(MaskSource::gridded_file, 4, 3, 1, 1, 0.5f);
    s.p.gds = s.gds;
    LogCapture log;
    EXPECT_EQ(prep::classify_point<float>(s.p, d.v, d.nx, d.ny, 7, c.lat, c.lon), 1.0f) << c.name;
    EXPECT_EQ(log.lines(), Lines{kGriddedEdge}) << c.name;
  }
}

// The tile mosaic's integer data and its own log lines.
TEST(ClassifyTiles, FirstPointOfTheRangeLogsItsBlockOnlyInTheWindow) {
  Data<std::int32_t> d(5, 5, 1);
  Lookup s = make_lookup(MaskSource::tile_mosaic, 5, 5, 1, 1, 0.5f, 41);
  {
    LogCapture log;
    EXPECT_EQ(classify_at(s, d, 3.0f, 3.0f, 41), 0.0f);
    EXPECT_EQ(log.lines(), (Lines{" based this point on             9 30 s data points",
                                  " sea mask fraction (lower=fewer lakes) =    0.5000000    "}));
  }
  {
    LogCapture log;  // another point of the range: no pair
    EXPECT_EQ(classify_at(s, d, 3.0f, 3.0f, 42), 0.0f);
    EXPECT_EQ(log.text(), "");
  }
  {
    LogCapture log;  // the first point at the edge: only the nearest-point line
    EXPECT_EQ(classify_at(s, d, 1.0f, 3.0f, 41), 0.0f);
    EXPECT_EQ(log.lines(), Lines{" too close to the boundary...use n.n.            41"});
  }
}

TEST(ClassifyTiles, MixedBlocksLogTheirFraction) {
  struct Case {
    std::int32_t land;  // land values in the 3x3 block (row 2, then row 3...)
    float fraclk;
    float want;
    const char* line;  // nullptr: no line
  };
  const Case cases[] = {
      {0, 0.5f, 1.0f, nullptr},
      {9, 0.5f, 0.0f, nullptr},
      {3, 0.5f, 1.0f, " K, fraction =            17   0.3333333    "},
      {3, 0.3f, 0.0f, " K, fraction =            17   0.3333333    "},
      {1, 0.0f, 0.0f, " K, fraction =            17   0.1111111    "},
  };
  for (const Case& c : cases) {
    Data<std::int32_t> d(5, 5, 0);
    std::int32_t n = 0;
    for (int j = 2; j <= 4; ++j)
      for (int i = 2; i <= 4; ++i)
        if (n++ < c.land) d.at(i, j) = 1;
    Lookup s = make_lookup(MaskSource::tile_mosaic, 5, 5, 1, 1, c.fraclk, 1);
    LogCapture log;
    EXPECT_EQ(classify_at(s, d, 3.0f, 3.0f, 17), c.want) << c.land;
    EXPECT_EQ(log.lines(), c.line ? Lines{c.line} : Lines{}) << c.land;
  }
}

TEST(ClassifyTiles, UnwrittenValuesCountAsThemselves) {
  // One -99 among eight land values: (8 - 99) / 9 is negative, so water and
  // no fraction line, even at fraclk 0.
  Data<std::int32_t> d(5, 5, 1);
  d.at(3, 3) = -99;
  Lookup s = make_lookup(MaskSource::tile_mosaic, 5, 5, 1, 1, 0.0f, 1);
  LogCapture log;
  EXPECT_EQ(classify_at(s, d, 3.0f, 3.0f, 17), 1.0f);
  EXPECT_EQ(log.text(), "");
}

TEST(ClassifyTiles, NearestValues) {
  struct Case {
    std::int32_t v;
    float want;
    const char* bad_line;
  };
  const Case cases[] = {
      {1, 0.0f, nullptr},
      {0, 1.0f, nullptr},
      {-99, 1.0f, " bad land2d values!!!!             5            2          -99"},
      {-1, 1.0f, " bad land2d values!!!!             5            2           -1"},
  };
  for (const Case& c : cases) {
    Data<std::int32_t> d(5, 3, 0);
    d.at(5, 2) = c.v;
    Lookup s = make_lookup(MaskSource::tile_mosaic, 5, 3, 1, 1, 0.5f, 1);
    LogCapture log;
    EXPECT_EQ(classify_at(s, d, 5.0f, 2.0f, 23), c.want) << c.v;
    Lines want{" too close to the boundary...use n.n.            23"};
    if (c.bad_line) want.push_back(c.bad_line);
    EXPECT_EQ(log.lines(), want) << c.v;
  }
}

TEST(ClassifyTiles, NearestPositionOutsideTheDataReadsNothing) {
  Data<std::int32_t> d(4, 3, 1);
  Lookup s = make_lookup(MaskSource::tile_mosaic, 4, 3, 1, 1, 0.5f, 1);
  s.p.gds = s.gds;
  LogCapture log;
  EXPECT_EQ(prep::classify_point<std::int32_t>(s.p, d.v, d.nx, d.ny, 9, 60.0f, 12.0f), 1.0f);
  EXPECT_EQ(log.lines(), Lines{" too close to the boundary...use n.n.             9"});
}

}  // namespace
