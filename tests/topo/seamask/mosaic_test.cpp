#include "prep/topo/seamask/mosaic.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "casegen/mask_tiles.hpp"
#include "prep/util/run_end.hpp"
#include "support/log_capture.hpp"
#include "support/working_dir.hpp"

namespace {

namespace fs = std::filesystem;
using prep::MaskControl;
using prep::MaskWindow;
using prep::test::InScratchDir;
using prep::test::LogCapture;
using Lines = std::vector<std::string>;

// Tiles of the tests live under this directory of the scratch directory.
constexpr const char* kFroot = "mask/tiles";

MaskControl control(float res) {
  prep::Text<256> froot;
  froot.assign(kFroot);
  return prep::mask_control(froot, res);
}

// The worked example: the grid window 35.5-36.5 N, 10.25-11.75 E at 120
// points per degree.
MaskWindow example_window(const MaskControl& c, float dlmd = 0.05f, float dphd = 0.05f) {
  return prep::window_bounds(c, 35.5f, 10.25f, 36.5f, 11.75f, dlmd, dphd);
}

// Writes the tile with south-west corner (lat, lon) whose record value v of
// record row h is value(h, v).
template <class F>
void write_tile(std::int32_t npt, std::int32_t lat, std::int32_t lon, F value) {
  std::vector<std::int32_t> v;
  for (std::int32_t h = 0; h <= npt; ++h) {
    for (std::int32_t p = 1; p <= npt + 1; ++p) v.push_back(value(h, p));
  }
  casegen::write_mask_tile_record(fs::path(kFroot) / casegen::mask_tile_file_name(lon, lat), v);
}

// Runs stage 5 on a fresh land2d and returns it; the log goes to `log`.
prep::Array<std::int32_t> fill(const MaskControl& c, const MaskWindow& w) {
  prep::Array<std::int32_t> land2d(w.ilim, w.jlim);
  land2d.fill(-99);
  prep::fill_mask_window(c, w, land2d);
  return land2d;
}

// Text of land2d row r: one character per column.
std::string row_text(const prep::Array<std::int32_t>& land2d, std::int32_t r) {
  std::string t;
  for (std::int64_t c = 1; c <= land2d.extent1(); ++c) {
    const std::int32_t v = land2d(c, r);
    t += v == 1 ? '#' : v == 0 ? '.' : '?';
  }
  return t;
}

prep::RunEnd run_end_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const prep::RunEnd& e) {
    return e;
  }
  ADD_FAILURE() << "the run goes on";
  return {};
}

TEST(MaskControl, DerivedConstants) {
  const MaskControl c = control(120.0f);
  EXPECT_EQ(c.npt, 120);
  EXPECT_EQ(c.npt1, 121);
  EXPECT_EQ(c.ntilesize, 1);
  EXPECT_EQ(c.id2, 43200);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(c.dlat), 0x3C088889u);
  EXPECT_EQ(c.cshift, c.dlat / 2.0f);
  EXPECT_EQ(control(40.9f).npt, 40);  // truncated, not rounded
}

TEST(MaskControl, ReadsTheGroupFromTheWorkingDirectory) {
  InScratchDir dir;
  casegen::write_mask_control(dir.path(), "data/masks", 40);
  const MaskControl c = prep::read_mask_control();
  EXPECT_EQ(prep::trim_trailing(c.froot.view()), "data/masks");
  EXPECT_EQ(c.froot.view().back(), ' ');  // blank-padded to 256 characters
  EXPECT_EQ(c.res, 40.0f);
  EXPECT_EQ(c.id2, 14400);
}

TEST(MaskControl, UnusableControlFileEndsTheRunNamingIt) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    const char* what;
  };
  const Case cases[] = {
      {"no file", nullptr, ""},
      {"another group", " &lsmk\n froot = 'a', res = 40.\n /\n", "lsmkdata"},
      {"no end marker", " &lsmkdata\n froot = 'a', res = 40.\n", "lsmkdata"},
      {"no res", " &lsmkdata\n froot = 'a'\n /\n", "res"},
      {"no froot", " &lsmkdata\n res = 40.\n /\n", "froot"},
      {"res below 1", " &lsmkdata\n froot = 'a', res = 0.5\n /\n", "res"},
      {"res beyond 32-bit columns", " &lsmkdata\n froot = 'a', res = 6.0e6\n /\n", "res"},
  };
  for (const Case& c : cases) {
    InScratchDir dir;
    if (c.text != nullptr) casegen::write_text_file(dir.path() / "seamaskdata.dat", c.text);
    LogCapture log;
    const prep::RunEnd e = run_end_of([] { prep::read_mask_control(); });
    EXPECT_EQ(e.status, prep::kExitError) << c.name;
    EXPECT_NE(e.report.find("seamaskdata.dat"), std::string::npos) << c.name << ": " << e.report;
    EXPECT_NE(e.report.find(c.what), std::string::npos) << c.name << ": " << e.report;
    EXPECT_EQ(log.text(), "") << c.name;
  }
}

TEST(MaskWindow, WorkedExample) {
  const MaskControl c = control(120.0f);
  const MaskWindow w = example_window(c);
  EXPECT_EQ(w.rnlat, 36.5f + std::bit_cast<float>(0x3DCCCCCDu));
  EXPECT_EQ(w.slat, 35.5f - std::bit_cast<float>(0x3DCCCCCDu));
  EXPECT_EQ(w.west, 10.25f - std::bit_cast<float>(0x3DCCCCCDu));
  EXPECT_EQ(w.east, 11.75f + std::bit_cast<float>(0x3DCCCCCDu));
  EXPECT_EQ(w.ist, 22818);
  EXPECT_EQ(w.iend, 23022);
  EXPECT_EQ(w.jst, 2809);
  EXPECT_EQ(w.jend, 2952);
  EXPECT_EQ(w.ilim, 205);
  EXPECT_EQ(w.jlim, 144);
  EXPECT_EQ(w.isunit, 191);
  EXPECT_EQ(w.iendunit, 192);
  EXPECT_EQ(w.jsunit, 24);
  EXPECT_EQ(w.jendunit, 25);
  EXPECT_EQ(w.niunit, 2);
  EXPECT_EQ(w.njunit, 2);

  LogCapture log;
  prep::log_tile_list(c, w);
  const std::array<std::int32_t, 200> gds = prep::mask_grid_description(c, w);
  const std::vector<std::int32_t> head(gds.begin() + 1, gds.begin() + 10);
  EXPECT_EQ(head, (std::vector<std::int32_t>{205, 144, 36595, 10145, 128, 35404, 11845, 83, 83}));
  for (std::size_t j = 10; j < gds.size(); ++j) EXPECT_EQ(gds[j], 0) << j + 1;
  EXPECT_EQ(log.lines(), (Lines{
                             " e010n36",
                             " e011n36",
                             " e010n35",
                             " e011n35",
                             " J,GDS(J):             1            0",
                             " J,GDS(J):             2          205",
                             " J,GDS(J):             3          144",
                             " J,GDS(J):             4        36595",
                             " J,GDS(J):             5        10145",
                             " J,GDS(J):             6          128",
                             " J,GDS(J):             7        35404",
                             " J,GDS(J):             8        11845",
                             " J,GDS(J):             9           83",
                             " J,GDS(J):            10           83",
                         }));
}

TEST(MaskWindow, LogLinesAndUnwrittenWindow) {
  const MaskControl c = control(120.0f);
  prep::Array<std::int32_t> land2d;
  LogCapture log;
  prep::mask_window(c, 35.5f, 10.25f, 36.5f, 11.75f, 0.05f, 0.05f, land2d);
  EXPECT_EQ(log.lines(),
            (Lines{
                " west=     10.15000    ",
                " east=     11.85000    ",
                " north=     36.60000    ",
                " south=     35.40000    ",
                " IST, IEND:         22818        23022",
                " JST, JEND:          2809         2952",
                " ILIM, JLIM:           205          144",
                " true bounds: ",
                " N:     36.59583    ",
                " W:     10.14584    ",
                " S:     35.40417    ",
                " E:     11.84584    ",
                " if possible, will go +/-             3 in I and +/-            3 in J",
                "          191          192",
                "           24           25",
            }));
  ASSERT_EQ(land2d.extent1(), 205);
  ASSERT_EQ(land2d.extent2(), 144);
  for (std::int32_t v : land2d.span()) ASSERT_EQ(v, -99);
}

TEST(MaskWindow, BlockHalfWidthsAreAtLeastOne) {
  struct Case {
    float step;
    std::int32_t limit;
  };
  // At 120 points per degree: 0.0333 / dlat * 0.5 is 1.998; any step below
  // 2 * dlat gives less than 1, raised to 1.
  const Case cases[] = {{0.05f, 3}, {0.0333f, 1}, {0.0166f, 1}, {0.001f, 1}, {0.1f, 6}};
  const MaskControl c = control(120.0f);
  for (const Case& k : cases) {
    const MaskWindow w = example_window(c, k.step, 0.05f);
    EXPECT_EQ(w.ilimit, k.limit) << k.step;
    EXPECT_EQ(w.jlimit, 3) << k.step;
    EXPECT_EQ(example_window(c, 0.05f, k.step).jlimit, k.limit) << k.step;
  }
}

TEST(MaskTileName, EdgesOfTheTileGrid) {
  struct Case {
    std::int32_t iunit, junit;
    const char* name;
  };
  const Case cases[] = {
      {1, 1, "w180n59"},
      {180, 21, "w001n39"},
      {181, 60, "e000n00"},
      {360, 61, "e179s01"},
      {81, 21, "w100n39"},
      {191, 24, "e010n36"},
      {181, 150, "e000s90"},
      // Columns outside 1..360 name the tile they stand for around the globe.
      {0, 24, "e179n36"},
      {-1, 24, "e178n36"},
      {361, 24, "w180n36"},
      {362, 24, "w179n36"},
  };
  const MaskControl c = control(20.0f);
  for (const Case& k : cases) {
    EXPECT_EQ(prep::mask_tile_name(c, k.iunit, k.junit), k.name) << k.iunit << " " << k.junit;
  }
}

TEST(FillMaskWindow, WorkedExampleTakesEachTileRowFromItsFirstDataRow) {
  // In every tile the one land value of record row h stands at position h:
  // a land2d row shows which record row of which tiles it came from.
  InScratchDir dir;
  const MaskControl c = control(120.0f);
  for (std::int32_t lat : {35, 36}) {
    for (std::int32_t lon : {10, 11}) {
      write_tile(120, lat, lon, [](std::int32_t h, std::int32_t v) { return v == h ? -1 : 1; });
    }
  }
  const MaskWindow w = example_window(c);
  LogCapture log;
  const prep::Array<std::int32_t> land2d = fill(c, w);

  // Data column 22818 is position 18 of tile column 191 (e010) and data
  // column 22921 position 1 of tile column 192 (e011). Data row 2809 is row
  // 49 of tile row 24 (record row 121 - 49 = 72); tile row 25 begins at data
  // row 2881, land2d row 73 (record row 120).
  for (std::int32_t r = 1; r <= w.jlim; ++r) {
    const std::int32_t h = r <= 72 ? 73 - r : 193 - r;
    std::set<std::int32_t> want;
    if (h - 17 >= 1) want.insert(h - 17);         // e010: land2d column = position - 17
    if (h + 103 <= w.ilim) want.insert(h + 103);  // e011: column = position + 103
    std::set<std::int32_t> got;
    for (std::int32_t col = 1; col <= w.ilim; ++col) {
      ASSERT_TRUE(land2d(col, r) == 0 || land2d(col, r) == 1) << col << " " << r;
      if (land2d(col, r) == 1) got.insert(col);
    }
    EXPECT_EQ(got, want) << "row " << r;
  }

  const std::string pad(256 - 22, ' ');
  EXPECT_EQ(log.lines(), (Lines{
                             " NIUNIT=            2 NJUNIT=            2",
                             " ISUNIT          191          192",
                             " mask/tiles/e010n36.bin",
                             " opened unit,file           124 ",
                             " mask/tiles/e010n36.bin" + pad,
                             " file was read, IUC=              1",
                             " mask/tiles/e011n36.bin",
                             " opened unit,file           124 ",
                             " mask/tiles/e011n36.bin" + pad,
                             " file was read, IUC=              2",
                             " ISUNIT          191          192",
                             " mask/tiles/e010n35.bin",
                             " opened unit,file           125 ",
                             " mask/tiles/e010n35.bin" + pad,
                             " file was read, IUC=              1",
                             " mask/tiles/e011n35.bin",
                             " opened unit,file           125 ",
                             " mask/tiles/e011n35.bin" + pad,
                             " file was read, IUC=              2",
                         }));
}

// A window that covers exactly the tile 36-37 N, 10-11 E at 20 points per
// degree: land2d (c, r) is position c of record row 21 - r.
MaskWindow whole_tile_window(const MaskControl& c) {
  return prep::window_bounds(c, 36.12f, 10.15f, 36.88f, 10.88f, 0.05f, 0.05f);
}

TEST(FillMaskWindow, RecordRowsAndValuesThatAreUsed) {
  const MaskControl c = control(20.0f);
  const MaskWindow w = whole_tile_window(c);
  ASSERT_EQ(w.ist, 3801);
  ASSERT_EQ(w.ilim, 20);
  ASSERT_EQ(w.jst, 461);
  ASSERT_EQ(w.jlim, 20);

  // A pattern without symmetry, so that a row or column taken from the
  // wrong place shows.
  auto base = [](std::int32_t h, std::int32_t v) { return (h * 7 + v * v) % 5 < 2 ? -1 : 1; };
  std::vector<std::int32_t> values;
  for (std::int32_t h = 0; h <= 20; ++h) {
    for (std::int32_t v = 1; v <= 21; ++v) values.push_back(base(h, v));
  }
  auto at = [](std::int32_t h, std::int32_t v) { return static_cast<std::size_t>(h * 21 + v - 1); };

  InScratchDir dir;
  const fs::path tile = fs::path(kFroot) / "e010n36.bin";
  casegen::write_mask_tile_record(tile, values);
  prep::Array<std::int32_t> want;
  {
    LogCapture log;
    want = fill(c, w);
  }
  for (std::int32_t r = 1; r <= 20; ++r) {
    for (std::int32_t col = 1; col <= 20; ++col) {
      ASSERT_EQ(want(col, r), base(21 - r, col) == -1 ? 1 : 0) << col << " " << r;
    }
  }

  struct Case {
    const char* name;
    std::function<void(std::vector<std::int32_t>&)> change;
    std::int32_t changed_row;  // land2d row that changes (0: none)
  };
  const Case cases[] = {
      {"record row 0",
       [&](auto& v) {
         for (std::int32_t p = 1; p <= 21; ++p) v[at(0, p)] *= -1;
       },
       0},
      {"last value of every row",
       [&](auto& v) {
         for (std::int32_t h = 0; h <= 20; ++h) v[at(h, 21)] *= -1;
       },
       0},
      {"values past the tile", [](auto& v) { v.insert(v.end(), 50, -1); }, 0},
      {"last record row",
       [&](auto& v) {
         for (std::int32_t p = 1; p <= 21; ++p) v[at(20, p)] *= -1;
       },
       1},
      {"record row 1",
       [&](auto& v) {
         for (std::int32_t p = 1; p <= 21; ++p) v[at(1, p)] *= -1;
       },
       20},
  };
  for (const Case& k : cases) {
    std::vector<std::int32_t> changed = values;
    k.change(changed);
    casegen::write_mask_tile_record(tile, changed);
    LogCapture log;
    const prep::Array<std::int32_t> got = fill(c, w);
    for (std::int32_t r = 1; r <= 20; ++r) {
      if (r == k.changed_row) {
        EXPECT_NE(row_text(got, r), row_text(want, r)) << k.name;
      } else {
        EXPECT_EQ(row_text(got, r), row_text(want, r)) << k.name << " row " << r;
      }
    }
  }
}

TEST(FillMaskWindow, MissingTileIsWater) {
  // The window of the worked example at 20 points per degree, with only the
  // tiles of the east column present and all land.
  InScratchDir dir;
  const MaskControl c = control(20.0f);
  for (std::int32_t lat : {35, 36}) write_tile(20, lat, 11, [](auto, auto) { return -1; });
  const MaskWindow w = example_window(c);
  ASSERT_EQ(w.niunit, 2);
  LogCapture log;
  const prep::Array<std::int32_t> land2d = fill(c, w);

  // Data columns of e010 end at 3820, 3820 - ist + 1 columns into land2d.
  const std::int32_t west_columns = 3820 - w.ist + 1;
  const std::string want = std::string(static_cast<std::size_t>(west_columns), '.') +
                           std::string(static_cast<std::size_t>(w.ilim - west_columns), '#');
  for (std::int32_t r = 1; r <= w.jlim; ++r) EXPECT_EQ(row_text(land2d, r), want) << r;

  const Lines lines = log.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), " file was filled, IUC=            1"), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), " file was read, IUC=              2"), 2);
  EXPECT_EQ(lines[2], " mask/tiles/e010n36.bin");
  EXPECT_EQ(lines[3], " file was filled, IUC=            1");
}

TEST(FillMaskWindow, MissingTileBelowALandTileIsWater) {
  // One tile column, two tile rows: the northern tile is all land, the
  // southern one is missing. The southern rows reuse the row buffer that the
  // northern tile left all land, so only the water of the missing tile
  // clears it.
  InScratchDir dir;
  const MaskControl c = control(20.0f);
  write_tile(20, 36, 10, [](auto, auto) { return -1; });
  const MaskWindow w = prep::window_bounds(c, 35.7f, 10.3f, 36.3f, 10.7f, 0.05f, 0.05f);
  ASSERT_EQ(w.niunit, 1);
  ASSERT_EQ(w.njunit, 2);
  LogCapture log;
  const prep::Array<std::int32_t> land2d = fill(c, w);
  // Tile row 24 (36-37 N) ends at data row 24 npt.
  const std::int32_t north_rows = 24 * c.npt - w.jst + 1;
  ASSERT_GT(north_rows, 0);
  ASSERT_LT(north_rows, w.jlim);
  const std::string land(static_cast<std::size_t>(w.ilim), '#');
  const std::string water(static_cast<std::size_t>(w.ilim), '.');
  for (std::int32_t r = 1; r <= w.jlim; ++r) {
    EXPECT_EQ(row_text(land2d, r), r <= north_rows ? land : water) << r;
  }
  const Lines lines = log.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), " file was filled, IUC=            1"), 1);
}

TEST(FillMaskWindow, OtherTileValuesKeepTheValueBefore) {
  // Values other than -1 and 1 leave a position as the data row above it
  // left it; in the window's first data row that is water.
  InScratchDir dir;
  const MaskControl c = control(20.0f);
  const MaskWindow w = whole_tile_window(c);
  // Record row 20 (land2d row 1): position 1 land, position 2 the value 0;
  // record row 19 (row 2): position 1 the value 7, position 2 land;
  // record row 18 (row 3): position 1 water, position 2 the value 0.
  write_tile(20, 36, 10, [](std::int32_t h, std::int32_t v) {
    if (v == 1) return h == 20 ? -1 : h == 19 ? 7 : 1;
    if (v == 2) return h == 20 ? 0 : h == 19 ? -1 : h == 18 ? 0 : 1;
    return 1;
  });
  LogCapture log;
  const prep::Array<std::int32_t> land2d = fill(c, w);
  EXPECT_EQ(row_text(land2d, 1).substr(0, 3), "#..");
  EXPECT_EQ(row_text(land2d, 2).substr(0, 3), "##.");
  EXPECT_EQ(row_text(land2d, 3).substr(0, 3), ".#.");
  EXPECT_EQ(row_text(land2d, 4).substr(0, 3), "...");
}

TEST(FillMaskWindow, UnreadableTileEndsTheRunNamingIt) {
  struct Case {
    const char* name;
    std::size_t values;  // of the first record
    bool no_record;
  };
  const Case cases[] = {
      {"one value short", 21 * 21 - 1, false},
      {"only the used rows", 20 * 21, false},
      {"no record", 0, true},
  };
  for (const Case& k : cases) {
    InScratchDir dir;
    const MaskControl c = control(20.0f);
    const fs::path tile = fs::path(kFroot) / "e010n36.bin";
    if (k.no_record) {
      casegen::write_text_file(tile, "");
    } else {
      casegen::write_mask_tile_record(tile, std::vector<std::int32_t>(k.values, -1));
    }
    const MaskWindow w = whole_tile_window(c);
    LogCapture log;
    const prep::RunEnd e = run_end_of([&] { fill(c, w); });
    EXPECT_EQ(e.status, prep::kExitError) << k.name;
    EXPECT_NE(e.report.find("mask/tiles/e010n36.bin"), std::string::npos) << e.report;
    EXPECT_NE(e.report.find("record 1"), std::string::npos) << e.report;
    // The read fails after the open has been logged.
    const Lines lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), " mask/tiles/e010n36.bin" + std::string(256 - 22, ' ')) << k.name;
  }
}

TEST(FillMaskWindow, WindowAcrossThe180DegreeMeridian) {
  // 20 points per degree, the tile row 36-37 N. Each tile is land in its
  // westernmost position only, so land2d shows where every tile begins.
  struct Case {
    const char* name;
    float almn, almx;
    std::int32_t ist, iend;
    std::vector<std::string> tiles;  // in the order listed and read
    Lines wrap;                      // the lines that describe the wrap
    std::string row;                 // land2d row 1
  };
  const Case cases[] = {
      {"west of 180 W",
       -180.05f,
       -179.5f,
       -2,
       12,
       {"e179n36", "w180n36"},
       {" LAND2D defined from :             1            3",
        " 2nd part defines:             4           15"},
       "...#..........."},
      {"east of 180 E",
       179.4f,
       180.05f,
       7186,
       7203,
       {"e179n36", "w180n36"},
       {" LAND2D defined from :             1           15",
        " 2nd part defines:            16           18"},
       "...............#.."},
  };
  for (const Case& k : cases) {
    InScratchDir dir;
    const MaskControl c = control(20.0f);
    write_tile(20, 36, 179, [](auto, std::int32_t v) { return v == 1 ? -1 : 1; });
    write_tile(20, 36, -180, [](auto, std::int32_t v) { return v == 1 ? -1 : 1; });
    const MaskWindow w = prep::window_bounds(c, 36.2f, k.almn, 36.8f, k.almx, 0.05f, 0.05f);
    ASSERT_EQ(w.ist, k.ist) << k.name;
    ASSERT_EQ(w.iend, k.iend) << k.name;
    ASSERT_EQ(w.niunit, 2) << k.name;

    LogCapture log;
    prep::log_tile_list(c, w);
    Lines want_list;
    for (const std::string& t : k.tiles) want_list.push_back(" " + t);
    EXPECT_EQ(log.lines(), want_list) << k.name;
    log.clear();

    const prep::Array<std::int32_t> land2d = fill(c, w);
    for (std::int32_t r = 1; r <= w.jlim; ++r) EXPECT_EQ(row_text(land2d, r), k.row) << k.name;

    // The wrap lines come once, right after the tile lines of the first row.
    const Lines lines = log.lines();
    ASSERT_EQ(lines.size(), 2u + 2u * 4u + 2u) << k.name;
    EXPECT_EQ(lines[2], " mask/tiles/" + k.tiles[0] + ".bin") << k.name;
    EXPECT_EQ(lines[6], " mask/tiles/" + k.tiles[1] + ".bin") << k.name;
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()), k.wrap) << k.name;
  }
}

TEST(FillMaskWindow, RowsNorthOf60NAreWater) {
  InScratchDir dir;
  const MaskControl c = control(20.0f);
  write_tile(20, 59, 10, [](auto, auto) { return -1; });
  const MaskWindow w = prep::window_bounds(c, 59.7f, 10.3f, 60.2f, 10.7f, 0.05f, 0.05f);
  // 60.2 + 0.1 rounds to just below 60.3 N: rows -4 to 0 lie north of the
  // tile grid.
  ASSERT_EQ(w.jst, -4);
  EXPECT_EQ(w.jsunit, 1);
  EXPECT_EQ(w.jendunit, 1);

  LogCapture log;
  prep::log_tile_list(c, w);
  EXPECT_EQ(log.lines(), Lines{" e010n59"});
  log.clear();
  const prep::Array<std::int32_t> land2d = fill(c, w);
  const std::string water(static_cast<std::size_t>(w.ilim), '.');
  const std::string land(static_cast<std::size_t>(w.ilim), '#');
  for (std::int32_t r = 1; r <= w.jlim; ++r) {
    EXPECT_EQ(row_text(land2d, r), r <= 5 ? water : land) << r;
  }
  const Lines lines = log.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), " ISUNIT          191          191"), 1);

  // A window wholly north of 60 N lists and reads no tile.
  const MaskWindow north = prep::window_bounds(c, 60.3f, 10.3f, 60.6f, 10.7f, 0.05f, 0.05f);
  EXPECT_EQ(north.njunit, 0);
  log.clear();
  prep::log_tile_list(c, north);
  const prep::Array<std::int32_t> all_water = fill(c, north);
  EXPECT_EQ(log.lines(), Lines{" NIUNIT=            1 NJUNIT=            0"});
  for (std::int32_t v : all_water.span()) EXPECT_EQ(v, 0);
}

}  // namespace
