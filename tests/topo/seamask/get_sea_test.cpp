#include "prep/topo/seamask/get_sea.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "casegen/casegen.hpp"
#include "casegen/gridded_mask.hpp"
#include "prep/topo/geometry.hpp"
#include "prep/util/elementary.hpp"
#include "prep/util/numeric.hpp"
#include "prep/util/run_end.hpp"
#include "prep/util/zcommons.hpp"
#include "support/log_capture.hpp"
#include "support/program_run.hpp"

namespace {

namespace fs = std::filesystem;
using prep::test::LogCapture;
using prep::test::ScratchDir;
using Lines = std::vector<std::string>;

// Makes a scratch directory the working directory for the life of the object.
class InDir {
 public:
  explicit InDir(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~InDir() { fs::current_path(old_); }
  InDir(const InDir&) = delete;
  InDir& operator=(const InDir&) = delete;

 private:
  fs::path old_;
};

// Writes `count` records, record j holding the values row(j) gives.
void write_records(const fs::path& path, std::int32_t count,
                   const std::function<std::vector<float>(std::int32_t)>& row) {
  std::ofstream out(path, std::ios::binary);
  auto word = [&](std::uint32_t w) {
    const unsigned char b[4] = {static_cast<unsigned char>(w), static_cast<unsigned char>(w >> 8),
                                static_cast<unsigned char>(w >> 16),
                                static_cast<unsigned char>(w >> 24)};
    out.write(reinterpret_cast<const char*>(b), 4);
  };
  for (std::int32_t j = 1; j <= count; ++j) {
    const std::vector<float> v = row(j);
    word(static_cast<std::uint32_t>(4 * v.size()));
    for (float x : v) {
      std::uint32_t bits;
      std::memcpy(&bits, &x, 4);
      word(bits);
    }
    word(static_cast<std::uint32_t>(4 * v.size()));
  }
}

// A file of `count` records of `n` zeros.
void write_zero_records(const fs::path& path, std::int32_t count, std::size_t n) {
  write_records(path, count, [n](std::int32_t) { return std::vector<float>(n, 0.0f); });
}

// Puts the grid and mask settings of `s` into the shared records, with the
// derived values the configuration reader gives them.
void configure(const casegen::Settings& s) {
  prep::reset_shared_records();
  prep::ModelGrids& m = prep::model_grids;
  prep::GridConst& g = prep::grid_const;
  m.tlm0d = s.grid.tlm0d;
  m.tph0d = s.grid.tph0d;
  m.dlmd = s.grid.dlmd;
  m.dphd = s.grid.dphd;
  g.im = s.grid.im;
  g.jm = s.grid.jm;
  g.imt = 2 * g.im - 1;
  g.imjm = g.im * g.jm - g.jm / 2;
  m.wbd = -(prep::real(g.im - 1) * m.dlmd);
  m.sbd = (prep::real(g.jm - 1) / -2.0f) * m.dphd;
  prep::surface.seares = s.seares;
  prep::surface.fraclk = s.fraclk;
  prep::init_diag.sigma = s.sigma;
}

// A grid too small for an interior range: 3 x 3 has 8 H points, and rows
// 1-2 and jm-1..jm cover them all.
casegen::Settings tiny_grid(float seares) {
  casegen::Settings s;
  s.grid.im = 3;
  s.grid.jm = 3;
  s.seares = seares;
  return s;
}

struct Result {
  prep::Array<float> isea;
  Lines log;
};

// Runs get_sea on a mask array whose entry values are all 0.5 (never read).
Result run_get_sea(std::int32_t idim, std::int32_t jdim) {
  Result r;
  r.isea.acquire(prep::grid_const.imjm);
  r.isea.fill(0.5f);
  LogCapture log;
  prep::get_sea(r.isea, idim, jdim);
  r.log = log.lines();
  return r;
}

std::string mask_text(const prep::Array<float>& isea) {
  std::string t;
  for (std::size_t k = 1; k <= isea.size(); ++k) {
    const float v = isea(static_cast<std::int64_t>(k));
    t += v == 1.0f ? '1' : v == 0.0f ? '0' : '?';
  }
  return t;
}

TEST(GetSea, LogsTheDataSetAndBlockSize) {
  struct Case {
    float seares;
    const char* start;
    const char* file;
    const char* opening;  // nullptr: no line before the open
    float dlmd, dphd;
    const char* limits;
  };
  const Case cases[] = {
      {2.0f, " starting sea program, seares=     2.000000    ", "US_2m_slm.ieee", nullptr, 0.05f,
       0.05f, " if possible, will go +/-             0 in I and +/-            0 in J"},
      {4.0f, " starting sea program, seares=     4.000000    ", "global_4m.ieee",
       " opening 4 minute", 0.2f, 0.5f,
       " if possible, will go +/-             1 in I and +/-            3 in J"},
      // Steps of twice the spacing give 1, steps just below give 0; one
      // more or less in the spacing moves either across.
      {2.0f, " starting sea program, seares=     2.000000    ", "US_2m_slm.ieee", nullptr, 0.066f,
       0.0659f, " if possible, will go +/-             1 in I and +/-            0 in J"},
      {4.0f, " starting sea program, seares=     4.000000    ", "global_4m.ieee",
       " opening 4 minute", 0.134f, 0.1339f,
       " if possible, will go +/-             1 in I and +/-            0 in J"},
      // 0.266 / 0.133 is exactly 2, half of it 1; 0.26 gives 0.977..., so 0.
      {8.0f, " starting sea program, seares=     8.000000    ", "global_8m.ieee",
       " opening 8 minute", 0.266f, 0.26f,
       " if possible, will go +/-             1 in I and +/-            0 in J"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    InDir in(dir.path());
    casegen::Settings s = tiny_grid(c.seares);
    s.grid.dlmd = c.dlmd;
    s.grid.dphd = c.dphd;
    configure(s);
    write_zero_records(c.file, 3, 4);
    const Result r = run_get_sea(4, 3);

    Lines want{c.start, " sigma=   F"};
    if (c.opening) want.push_back(c.opening);
    want.insert(want.end(), {" unit 2 open             4            3", " data read successfully ",
                             c.limits, " GOT TO THIS POINT"});
    EXPECT_EQ(r.log, want) << c.seares;
    // Nothing classified: every H point is water.
    EXPECT_EQ(mask_text(r.isea), "11111111") << c.seares;
  }
}

TEST(GetSea, PositionsOutsideTheDataStayWaterWithTheirLine) {
  // With sigma every H point is looked up. The default grid at 45 N 12 E lies
  // outside the 2-minute region (ced_ij's fill value), and a 3 x 2 file of
  // land reaches none of the positions of the 8-minute set: neither is read.
  for (float seares : {2.0f, 8.0f}) {
    ScratchDir dir;
    InDir in(dir.path());
    casegen::Settings s = tiny_grid(seares);
    s.sigma = true;
    configure(s);
    write_records(seares == 2.0f ? "US_2m_slm.ieee" : "global_8m.ieee", 2,
                  [](std::int32_t) { return std::vector<float>(3, 1.0f); });
    const Result r = run_get_sea(3, 2);
    EXPECT_EQ(mask_text(r.isea), "11111111") << seares;
    Lines edge(r.log.begin() + (seares == 2.0f ? 5 : 6), r.log.end() - 1);
    EXPECT_EQ(edge, Lines(8, " too close to boundary...just use n.n.")) << seares;
    EXPECT_EQ(r.log[1], " sigma=   T");
  }
}

TEST(GetSea, MissingFileReportsTroubleAndStops) {
  ScratchDir dir;
  InDir in(dir.path());
  configure(tiny_grid(8.0f));
  write_zero_records("global_4m.ieee", 3, 4);  // another set's file does not count
  prep::Array<float> isea(prep::grid_const.imjm);
  LogCapture log;
  try {
    prep::get_sea(isea, 4, 3);
    FAIL() << "the run goes on";
  } catch (const prep::RunEnd& e) {
    EXPECT_EQ(e.status, prep::kExitFailure);
    EXPECT_EQ(e.report, " !!!!!!!!!trouble opening the seamask data!!!!!!\n");
  }
  EXPECT_EQ(log.lines(),
            (Lines{" starting sea program, seares=     8.000000    ", " sigma=   F",
                   " opening 8 minute", " !!!!!!!!!trouble opening the seamask data!!!!!!"}));
}

TEST(GetSea, ShortFileEndsTheRunAtTheRead) {
  struct Case {
    const char* name;
    std::int32_t records;
    std::int32_t short_record;  // record holding idim-1 values (0: none)
    const char* where;
  };
  const Case cases[] = {
      {"one record short", 2, 0, "record 3"},
      {"a short record", 3, 2, "record 2"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    InDir in(dir.path());
    configure(tiny_grid(4.0f));
    write_records("global_4m.ieee", c.records, [&](std::int32_t j) {
      return std::vector<float>(j == c.short_record ? 3 : 4, 0.0f);
    });
    prep::Array<float> isea(prep::grid_const.imjm);
    LogCapture log;
    try {
      prep::get_sea(isea, 4, 3);
      FAIL() << c.name << ": the run goes on";
    } catch (const prep::RunEnd& e) {
      EXPECT_EQ(e.status, prep::kExitError) << c.name;
      EXPECT_NE(e.report.find("global_4m.ieee"), std::string::npos) << e.report;
      EXPECT_NE(e.report.find(c.where), std::string::npos) << e.report;
    }
    const Lines lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), " unit 2 open             4            3") << c.name;
  }
}

TEST(GetSea, FarEndOfTheDataRows) {
  // Near the last data column a wrong first or last point in a data set's
  // description shifts the lookup by whole columns. The data rows are land
  // in a band of columns at the east end of the 2-minute set, and on both
  // sides of the 180-degree meridian for the 4-minute set, whose columns
  // close the circle; only the rows under the grid are written. The steps
  // keep the averaging block to the nearest data point.
  struct Case {
    const char* name;
    float seares;
    const char* file;
    std::int32_t idim, jdim;
    float tlm0d, tph0d, step;
    std::function<bool(std::int32_t)> land_column;
    // Longitudes (degrees east, 0 to 360) where the nearest data column
    // changes between land and water: land lies between the 1st and 2nd,
    // and between the 3rd and 4th.
    std::vector<double> edges;
    bool wraps;  // positions beyond the last column are logged as wrapped
  };
  const Case cases[] = {
      // Columns 4498 to 4501 (the last) are land; beyond the last the
      // nearest column (4502) holds no data.
      {"2-minute set near 30 W",
       2.0f,
       "US_2m_slm.ieee",
       4501,
       30,
       -30.05f,
       10.45f,
       0.01f,
       [](std::int32_t c) { return c >= 4498; },
       {329.9004, 330.0337},
       false},
      // Columns 5398 to 5400 and 1 to 3 are land. Just west of 180 E the
      // nearest column is 5401, which holds no data; just east of it the
      // position is wrapped to the first columns, column 0 (no data) and
      // then column 1.
      {"4-minute set across 180 E",
       4.0f,
       "global_4m.ieee",
       5400,
       240,
       180.0f,
       -75.0f,
       0.008f,
       [](std::int32_t c) { return c <= 3 || c >= 5398; },
       {179.7664, 179.9663, 180.0330, 180.2337},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    InDir in(dir.path());
    casegen::Settings s;
    s.grid = {c.tlm0d, c.tph0d, c.step, c.step, 11, 11};
    s.seares = c.seares;
    s.fraclk = 0.5f;
    configure(s);
    write_records(c.file, c.jdim, [&](std::int32_t) {
      std::vector<float> row(static_cast<std::size_t>(c.idim));
      for (std::int32_t i = 1; i <= c.idim; ++i) row[i - 1] = c.land_column(i) ? 1.0f : 0.0f;
      return row;
    });
    const Result r = run_get_sea(c.idim, c.jdim);

    prep::Array<float> lat(prep::grid_const.imjm), wlon(prep::grid_const.imjm);
    prep::hpoint_geography(prep::shared_grid_placement(), prep::kDtr, prep::PointSet::compact,
                           prep::CoslamLimit::above_one_or_nan, lat.span(), wlon.span());
    const std::int32_t im = prep::grid_const.im;
    int land = 0, water = 0;
    for (std::int32_t k = 2 * im + 1; k <= prep::grid_const.imjm - 2 * im; ++k) {
      double lon = -wlon(k) / prep::kDtr;
      if (lon < 0.0) lon += 360.0;
      bool near_edge = false;
      int below = 0;
      for (const double e : c.edges) {
        near_edge = near_edge || std::fabs(lon - e) < 0.01;
        below += lon > e;
      }
      if (near_edge) continue;
      const bool is_land = below % 2 == 1;
      (is_land ? land : water)++;
      EXPECT_EQ(r.isea(k), is_land ? 0.0f : 1.0f) << "k " << k << " at " << lon << " E";
    }
    EXPECT_GE(land, 10);
    EXPECT_GE(water, 10);
    std::size_t wrapped = 0;
    for (const std::string& l : r.log) wrapped += l.rfind(" xpts now: ", 0) == 0;
    EXPECT_EQ(wrapped > 0, c.wraps) << wrapped;
  }
}

TEST(GetSea, KeepsTheGridConstantsItStores) {
  ScratchDir dir;
  InDir in(dir.path());
  casegen::Settings s = tiny_grid(8.0f);
  s.grid.tph0d = 30.0f;
  s.sigma = true;
  configure(s);
  write_zero_records("global_8m.ieee", 3, 4);
  prep::grid_const.ctph0 = prep::grid_const.stph0 = 0.0f;
  prep::grid_const.imt = 0;  // the point loop restores it before each position
  run_get_sea(4, 3);
  EXPECT_EQ(prep::grid_const.ctph0, prep::cos32(30.0f * 0.01745329f));
  EXPECT_EQ(prep::grid_const.stph0, prep::sin32(30.0f * 0.01745329f));
  EXPECT_EQ(prep::grid_const.imt, 5);
}

// An 8-minute file whose land is east of 10.25 E and north of 0.75 S. Its
// records hold three values more than a row (land) and one record more than
// the data set (land), which a reader must leave alone. Written once.
class GetSeaEightMinute : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<ScratchDir>();
    // Column centres lie at -179.967 + (i-1) * 0.133358 E, row centres at
    // -89.967 + (j-1) * 0.133383 N: column 1427 at 10.17 E, 1428 at 10.30 E;
    // row 669 at 0.866 S, 670 at 0.733 S.
    write_records(dir_->path() / "global_8m.ieee", 1351, [](std::int32_t j) {
      std::vector<float> row(2703, 1.0f);
      for (std::int32_t i = 1; i <= 2700; ++i) {
        row[i - 1] = (j <= 1350 && i >= 1428 && j >= 670) ? 1.0f : 0.0f;
      }
      if (j == 1351) row.assign(2700, 1.0f);
      return row;
    });
  }
  static void TearDownTestSuite() { dir_.reset(); }

  // A geographic grid (centre 0 N 10 E) of 7 x 7 H points half a degree
  // apart: rows at -1.5 to 1.5 N, odd rows at 7 to 13 E, even rows at 7.5
  // to 12.5 E; the averaging block is 3 x 3 data points.
  static casegen::Settings grid(bool sigma) {
    casegen::Settings s;
    s.grid = {10.0f, 0.0f, 0.5f, 0.5f, 7, 7};
    s.seares = 8.0f;
    s.fraclk = 0.5f;
    s.sigma = sigma;
    return s;
  }

  static std::unique_ptr<ScratchDir> dir_;
};

std::unique_ptr<ScratchDir> GetSeaEightMinute::dir_;

TEST_F(GetSeaEightMinute, ClassifiesTheInteriorRange) {
  InDir in(dir_->path());
  configure(grid(false));
  const Result r = run_get_sea(2700, 1350);
  // Rows south to north; the first and last two rows and the first point
  // of row 3 and last of row 5 stay water without a lookup.
  EXPECT_EQ(mask_text(r.isea),
            "1111111"
            "111111"
            "1111000"
            "111000"
            "1111001"
            "111111"
            "1111111");
  EXPECT_EQ(r.log, (Lines{" starting sea program, seares=     8.000000    ", " sigma=   F",
                          " opening 8 minute", " unit 2 open          2700         1350",
                          " data read successfully ",
                          " if possible, will go +/-             1 in I and +/-            1 in J",
                          " GOT TO THIS POINT"}));
}

TEST_F(GetSeaEightMinute, WithSigmaClassifiesEveryPoint) {
  InDir in(dir_->path());
  configure(grid(true));
  const Result r = run_get_sea(2700, 1350);
  EXPECT_EQ(mask_text(r.isea),
            "1111111"
            "111111"
            "1111000"
            "111000"
            "1111000"
            "111000"
            "1111000");
  EXPECT_EQ(r.log.size(), 7u);
}

TEST(GetSeaCase, GeneratedMaskGivesCoastAndLakeOnTheDefaultGrid) {
  ScratchDir dir;
  InDir in(dir.path());
  const fs::path file = casegen::write_gridded_mask(dir.path(), 8.0f);
  EXPECT_EQ(file.filename(), "global_8m.ieee");
  EXPECT_EQ(fs::file_size(file), 1350u * (2700u * 4u + 8u));

  casegen::Settings s;  // 31 x 31 at 45 N 12 E
  s.seares = 8.0f;
  configure(s);
  const Result r = run_get_sea(2700, 1350);

  // Compare each classified H point with the shape where the shape is
  // unambiguous: more than one data spacing from the coast and the lake
  // shore (the lake lies west of 11.5 E, the coast east of it).
  prep::Array<float> lat(prep::grid_const.imjm), wlon(prep::grid_const.imjm);
  prep::hpoint_geography(prep::shared_grid_placement(), prep::kDtr, prep::PointSet::compact,
                         prep::CoslamLimit::above_one_or_nan, lat.span(), wlon.span());
  const std::int32_t im = prep::grid_const.im;
  int land = 0, water = 0, checked = 0, lake = 0;
  for (std::int32_t k = 2 * im + 1; k <= prep::grid_const.imjm - 2 * im; ++k) {
    const double la = lat(k) / prep::kDtr, lo = -wlon(k) / prep::kDtr;
    bool clear = true;
    const bool here = casegen::gridded_mask_is_land(la, lo);
    for (double dy : {-0.15, 0.0, 0.15})
      for (double dx : {-0.15, 0.0, 0.15})
        if (casegen::gridded_mask_is_land(la + dy, lo + dx) != here) clear = false;
    (r.isea(k) == 0.0f ? land : water)++;
    if (!clear) continue;
    ++checked;
    if (!here && lo < 11.5) ++lake;
    EXPECT_EQ(r.isea(k), here ? 0.0f : 1.0f) << "k " << k << " at " << la << " N " << lo << " E";
  }
  EXPECT_GT(land, 100);
  EXPECT_GT(water, 100);
  EXPECT_GT(checked, 200);
  EXPECT_GT(lake, 5);
}

}  // namespace
