#include "prep/topo/seamask/get_sea3.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "casegen/casegen.hpp"
#include "casegen/mask_tiles.hpp"
#include "prep/topo/geometry.hpp"
#include "prep/util/elementary.hpp"
#include "prep/util/numeric.hpp"
#include "prep/util/run_end.hpp"
#include "prep/util/zcommons.hpp"
#include "support/log_capture.hpp"
#include "support/working_dir.hpp"

namespace {

namespace fs = std::filesystem;
using prep::test::InScratchDir;
using prep::test::LogCapture;
using Lines = std::vector<std::string>;

// Puts the grid of `g` into the shared records, with the derived values the
// configuration reader gives them.
void configure(const casegen::Grid& g, float fraclk = 0.5f, bool sigma = false) {
  prep::reset_shared_records();
  prep::ModelGrids& m = prep::model_grids;
  prep::GridConst& c = prep::grid_const;
  m.tlm0d = g.tlm0d;
  m.tph0d = g.tph0d;
  m.dlmd = g.dlmd;
  m.dphd = g.dphd;
  c.im = g.im;
  c.jm = g.jm;
  c.imt = 2 * g.im - 1;
  c.imjm = g.im * g.jm - g.jm / 2;
  m.wbd = -(prep::real(g.im - 1) * m.dlmd);
  m.sbd = (prep::real(g.jm - 1) / -2.0f) * m.dphd;
  prep::surface.seares = 3.0f;
  prep::surface.fraclk = fraclk;
  prep::init_diag.sigma = sigma;
}

casegen::Grid grid(std::int32_t im, std::int32_t jm, float tph0d, float tlm0d, float dlmd,
                   float dphd) {
  casegen::Grid g;
  g.im = im;
  g.jm = jm;
  g.tph0d = tph0d;
  g.tlm0d = tlm0d;
  g.dlmd = dlmd;
  g.dphd = dphd;
  return g;
}

struct Result {
  prep::Array<float> isea;
  Lines log;
};

// Runs get_sea3 on a mask array whose entry values are all 0.5 (never read).
Result run_get_sea3() {
  Result r;
  r.isea.acquire(prep::grid_const.imjm);
  r.isea.fill(0.5f);
  LogCapture log;
  prep::get_sea3(r.isea);
  r.log = log.lines();
  return r;
}

// The mask, one character per H point: 1 water, 0 land, one text per row.
Lines mask_rows(const prep::Array<float>& isea, std::int32_t im, std::int32_t jm) {
  Lines rows;
  std::int64_t k = 1;
  for (std::int32_t j = 1; j <= jm; ++j) {
    std::string row;
    for (std::int32_t i = 1; i <= (j % 2 == 1 ? im : im - 1); ++i, ++k) {
      const float v = isea(k);
      row += v == 1.0f ? '1' : v == 0.0f ? '0' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

std::size_t count_lines(const Lines& log, const std::string& start) {
  return static_cast<std::size_t>(std::count_if(
      log.begin(), log.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
}

const casegen::LandShape kAllLand = [](double, double) { return true; };

TEST(GetSea3, TinyGridLogsEveryStageAndIsAllWater) {
  // 3 x 3 points hold no interior range: the loop bounds are logged and no
  // point is looked up. The tiles are all land, so any lookup would show.
  InScratchDir dir;
  const casegen::Grid g = grid(3, 3, 45.0f, 10.5f, 0.05f, 0.05f);
  configure(g);
  casegen::write_mask_tiles(dir.path(), g, {20, "tiles", kAllLand});
  const Result r = run_get_sea3();

  const std::string path = "tiles/e010n44.bin";
  const std::string pad(256 - path.size(), ' ');
  EXPECT_EQ(r.log, (Lines{
                       " im,jm,wbd,sbd,tph0d,dtr             3            3  -0.1000000     ",
                       "  -5.0000001E-02    45.00000       1.7453292E-02",
                       "   0.7862694       0.7845240      -0.1808182      -0.1857010     ",
                       "    57.29578    ",
                       " west=     10.26011    ",
                       " east=     10.73989    ",
                       " north=     45.15000    ",
                       " south=     44.84991    ",
                       " IST, IEND:          3805         3815",
                       " JST, JEND:           297          304",
                       " ILIM, JLIM:            11            8",
                       " true bounds: ",
                       " N:     45.17500    ",
                       " W:     10.22499    ",
                       " S:     44.82500    ",
                       " E:     10.72499    ",
                       " if possible, will go +/-             1 in I and +/-            1 in J",
                       "          191          191",
                       "           15           16",
                       " e010n45",
                       " e010n44",
                       " J,GDS(J):             1            0",
                       " J,GDS(J):             2           11",
                       " J,GDS(J):             3            8",
                       " J,GDS(J):             4        45175",
                       " J,GDS(J):             5        10224",
                       " J,GDS(J):             6          128",
                       " J,GDS(J):             7        44824",
                       " J,GDS(J):             8        10724",
                       " J,GDS(J):             9          500",
                       " J,GDS(J):            10          500",
                       " NIUNIT=            1 NJUNIT=            2",
                       " ISUNIT          191          191",
                       " tiles/e010n45.bin",
                       " opened unit,file           115 ",
                       " tiles/e010n45.bin" + pad,
                       " file was read, IUC=              1",
                       " ISUNIT          191          191",
                       " tiles/e010n44.bin",
                       " opened unit,file           116 ",
                       " tiles/e010n44.bin" + pad,
                       " file was read, IUC=              1",
                       " loop K from             7            2",
                       " have             8  sea points out of             8 points total",
                       " sea within sea30 subroutine",
                   }));
  EXPECT_EQ(mask_rows(r.isea, 3, 3), (Lines{"111", "11", "111"}));

  // The tile builder's degree factor, 0.017453292 (0x3C8EFA35), also in the
  // stored cosine and sine of the centre latitude.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(prep::kDtrPi), 0x3C8EFA35u);
  EXPECT_EQ(prep::grid_const.ctph0, prep::cos32(45.0f * prep::kDtrPi));
  EXPECT_EQ(prep::grid_const.stph0, prep::sin32(45.0f * prep::kDtrPi));
  ASSERT_NE(prep::cos32(45.0f * prep::kDtrPi), prep::cos32(45.0f * prep::kDtr));
}

// A grid on the equator (no rotation) whose H points lie at the centres of
// data columns at 20 points per degree: 10.525 + 0.1 m degrees east. The
// tiles are land west of 10.6 E.
casegen::Grid coast_grid() {
  return grid(7, 9, 0.0f, 10.525f, 0.1f, 0.1f);
}
const casegen::LandShape kWestIsLand = [](double, double lon) { return lon < 10.6; };

TEST(GetSea3, ClassifiesTheInteriorByTheBlockAroundEachPoint) {
  // Odd rows lie at 9.925, 10.125, ... 11.125 E, even rows at 10.025 ...
  // 11.025 E. Blocks of 3 x 3 data points: the point at 10.525 sees only
  // land; the point at 10.625 (4th of an even row) sees one land column of
  // three, a fraction of one third, and is water. sigma changes nothing.
  for (bool sigma : {false, true}) {
    InScratchDir dir;
    configure(coast_grid(), 0.5f, sigma);
    casegen::write_mask_tiles(dir.path(), coast_grid(), {20, "tiles", kWestIsLand});
    prep::grid_const.imt = 0;  // the point loop stores it again
    const Result r = run_get_sea3();

    EXPECT_EQ(mask_rows(r.isea, 7, 9), (Lines{"1111111", "111111", "1000111", "000111", "0000111",
                                              "000111", "0000111", "111111", "1111111"}))
        << sigma;
    const auto loop =
        std::find(r.log.begin(), r.log.end(), " loop K from            15           45");
    ASSERT_NE(loop, r.log.end());
    EXPECT_EQ(Lines(loop, r.log.end()),
              (Lines{
                  " loop K from            15           45",
                  " based this point on             9 30 s data points",
                  " sea mask fraction (lower=fewer lakes) =    0.5000000    ",
                  " K, fraction =            24   0.3333333    ",
                  " K, fraction =            37   0.3333333    ",
                  " have            42  sea points out of            59 points total",
                  " sea within sea30 subroutine",
              }))
        << sigma;
    EXPECT_EQ(prep::grid_const.imt, 13);
  }
}

TEST(GetSea3, FirstPointLogsItsBlockOnlyInTheWindowBranch) {
  // At 1 point per degree the window of a small grid at 37 N, 10.5 E is 2
  // data columns by 2 data rows and the block half-width is at least 1, so
  // no point has a whole block and every point takes the nearest-point rule;
  // at 20 per degree every interior point has its block.
  struct Case {
    std::int32_t res;
    bool window;
  };
  for (const Case c : {Case{20, true}, Case{1, false}}) {
    InScratchDir dir;
    const casegen::Grid g = grid(5, 7, 37.0f, 10.5f, 0.05f, 0.05f);
    configure(g);
    casegen::write_mask_tiles(dir.path(), g, {c.res, "tiles", kAllLand});
    const Result r = run_get_sea3();

    const std::int32_t khl22 = 11, khh22 = 32 - 10;  // imjm 32
    EXPECT_EQ(count_lines(r.log, " based this point on "), c.window ? 1u : 0u) << c.res;
    EXPECT_EQ(count_lines(r.log, " sea mask fraction (lower=fewer lakes) = "), c.window ? 1u : 0u)
        << c.res;
    EXPECT_EQ(count_lines(r.log, " too close to the boundary...use n.n. "),
              c.window ? 0u : static_cast<std::size_t>(khh22 - khl22 + 1))
        << c.res;
    if (!c.window) {
      const auto first = std::find(r.log.begin(), r.log.end(),
                                   " too close to the boundary...use n.n.            11");
      EXPECT_NE(first, r.log.end());
    }
    // The nearest values are land too: every interior point is land.
    EXPECT_EQ(mask_rows(r.isea, 5, 7),
              (Lines{"11111", "1111", "10000", "0000", "00001", "1111", "11111"}))
        << c.res;
  }
}

TEST(GetSea3, GridNarrowerThanADegreeUsesItsBlocks) {
  // 0.5 degree wide: the mask window spans 0.7 degree of longitude, which
  // the data-grid lookup takes as it is, so every interior point finds its
  // block inside the window.
  InScratchDir dir;
  const casegen::Grid g = grid(6, 9, 36.5f, 10.5f, 0.05f, 0.05f);
  configure(g);
  casegen::write_mask_tiles(dir.path(), g, {40, "tiles", kAllLand});
  const Result r = run_get_sea3();
  EXPECT_EQ(count_lines(r.log, " too close to the boundary"), 0u);
  EXPECT_EQ(count_lines(r.log, " based this point on             9"), 1u);
  const Lines rows = mask_rows(r.isea, 6, 9);
  EXPECT_EQ(rows[2], "100000");  // the interior range starts at the 2nd point of row 3
  for (std::size_t j = 3; j <= 5; ++j) {
    EXPECT_EQ(rows[j], std::string(rows[j].size(), '0')) << j + 1;
  }
  EXPECT_EQ(rows[6], "000001");  // and ends at the next-to-last point of row jm-2
}

TEST(GetSea3, MapOfAGridWithoutLand) {
  // No tile exists: everything is water, the count reports every H point
  // and the map (61 x 91: every 2nd column of rows 90, 88, ... 2) is 45
  // lines of 31 fields "1.".
  InScratchDir dir;
  const casegen::Grid g = grid(61, 91, 36.5f, 10.5f, 0.02f, 0.02f);
  configure(g);
  casegen::write_mask_control(dir.path(), "tiles", 20);
  const Result r = run_get_sea3();
  ASSERT_GE(r.log.size(), 46u);
  const Lines tail(r.log.end() - 47, r.log.end());
  EXPECT_EQ(tail[0], " have          5506  sea points out of          5506 points total");
  EXPECT_EQ(tail[1], " sea within sea30 subroutine");
  std::string water;
  for (int f = 0; f < 31; ++f) water += "1.";
  EXPECT_EQ(Lines(tail.begin() + 2, tail.end()), Lines(45, water));
}

TEST(GetSea3, GeneratedCaseSeesItsCoast) {
  // The case generator's default grid and tiles: the coast of the gridded
  // mask files runs through the grid centre, so the mask holds both.
  InScratchDir dir;
  const casegen::Settings s;
  configure(s.grid);
  const std::vector<fs::path> tiles = casegen::write_mask_tiles(dir.path(), s.grid);
  EXPECT_FALSE(tiles.empty());
  const Result r = run_get_sea3();
  const std::span<const float> mask = r.isea.span();
  EXPECT_GT(std::count(mask.begin(), mask.end(), 0.0f), 0);
  EXPECT_GT(std::count(mask.begin(), mask.end(), 1.0f), 2 * 2 * s.grid.im);
  EXPECT_EQ(count_lines(r.log, " file was filled"), 0u);
}

TEST(LogMaskMap, TakesEverySthColumnOfEveryTthRowFromTheNorth) {
  struct Case {
    std::int32_t im, jm;
    std::int32_t lines;  // 0: no map
  };
  const Case cases[] = {{61, 91, 45}, {60, 80, 40}, {90, 40, 39}, {29, 91, 0}, {61, 39, 0}};
  for (const Case& c : cases) {
    // Map value (i, j) is the digit (i + 3j) mod 10, so a field shows the
    // column and row it came from.
    std::vector<float> map(static_cast<std::size_t>(c.im * c.jm));
    for (std::int32_t j = 1; j <= c.jm; ++j) {
      for (std::int32_t i = 1; i <= c.im; ++i) {
        map[static_cast<std::size_t>((i - 1) + c.im * (j - 1))] = prep::real((i + 3 * j) % 10);
      }
    }
    LogCapture log;
    prep::log_mask_map(map, c.im, c.jm);
    const Lines lines = log.lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.lines)) << c.im << " x " << c.jm;
    if (c.lines == 0) continue;
    const std::int32_t s = c.im / 30, t = c.jm / 40;
    for (std::size_t n = 0; n < lines.size(); ++n) {
      const std::int32_t j = c.jm - 1 - static_cast<std::int32_t>(n) * t;
      std::string want;
      for (std::int32_t i = 1; i <= c.im; i += s) want += std::to_string((i + 3 * j) % 10) + ".";
      EXPECT_EQ(lines[n], want) << c.im << " x " << c.jm << " line " << n;
    }
  }
  // The map of 61 x 91: rows 90 down to 2, 62 characters a line.
  LogCapture log;
  prep::log_mask_map(std::vector<float>(61 * 91, 1.0f), 61, 91);
  const Lines lines = log.lines();
  ASSERT_EQ(lines.size(), 45u);
  for (const std::string& l : lines) EXPECT_EQ(l.size(), 62u);
}

TEST(GetSea3, MissingControlFileEndsTheRunBeforeAnyLine) {
  InScratchDir dir;
  configure(coast_grid());
  prep::Array<float> isea(prep::grid_const.imjm);
  LogCapture log;
  try {
    prep::get_sea3(isea);
    FAIL() << "the run goes on";
  } catch (const prep::RunEnd& e) {
    EXPECT_EQ(e.status, prep::kExitError);
    EXPECT_NE(e.report.find("seamaskdata.dat"), std::string::npos) << e.report;
  }
  EXPECT_EQ(log.text(), "");
}

}  // namespace
