/*
 * Checks how terrain tiles are chosen and read: the text reader, the table of 5-degree tiles for a
 * window, tile selection, file paths, column ranges and the load of one tile. The reader tests
 * pass text from memory through read_text, which writes it to a temporary file, and compare the
 * 16-bit values or the report of the RunEnd that was thrown. The table, path and column tests use
 * numbers alone, while the loading tests put real files in a scratch directory. A table has to be
 * built before a tile can be loaded, because the build also gives the height array its 6001 x 6001
 * extents. Log lines are compared exactly, so helpers clear the capture just before the step under
 * test.
 */
#include "prep/topo/terrain/tiles.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "casegen/casegen.hpp"
#include "casegen/tiles.hpp"
#include "prep/util/run_end.hpp"
#include "support/log_capture.hpp"
#include "support/working_dir.hpp"
#include "topo/terrain/tile_text.hpp"

namespace {

namespace fs = std::filesystem;
using prep::Array;
using prep::GridWindow;
using prep::RunEnd;
using prep::TileTable;
using prep::test::LogCapture;

// Stands for a window edge without a value; comparisons with it are false, which the selection
// cases rely on.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const std::string kHeader = "h1\nh2\nh3\nh4\nh5\nh6\n";

// A free-form line of integers: a blank, then each right-aligned in 12
// characters, one blank between two.
std::string int_line(std::initializer_list<int> values) {
  // The fill is 12 minus the number's length, an unsigned difference that would wrap for a longer
  // text; an int has at most 11 characters with its sign. {2, 2} thus gives 26 characters, 13 for
  // each value.
  std::string line;
  for (int v : values) {
    std::string s = std::to_string(v);
    line += ' ' + std::string(12 - s.size(), ' ') + s;
  }
  return line;
}

using prep::test::read_text;

// The error report of a read that ends the run.
std::string read_failure(const std::string& text, int ncols, int nrows) {
  // A read that returns normally is recorded as a failure and yields an empty report, so the
  // caller's searches for text in it fail too. The failure has to be a non-fatal one, since
  // gtest's fatal macros return without a value and this function returns a string.
  try {
    read_text(text, ncols, nrows);
  } catch (const RunEnd& e) {
    EXPECT_EQ(e.status, prep::kExitError);
    return e.report;
  }
  ADD_FAILURE() << "the read did not end the run";
  return {};
}

// The values wanted cover the full rows, and read_text starts from 99, so a null value or a place
// after a slash must really be written as 0 and not merely left alone.
TEST(TileText, ValueForms) {
  struct Case {
    const char* what;
    std::string rows;
    int ncols, nrows;
    std::vector<std::int16_t> want;
  };
  // Values outside 16 bits keep their remainder modulo 65536, read as signed: 40000 - 65536 =
  // -25536, and -70000 + 65536 = -4464. 1e30 gives 0 because it is a multiple of 65536. A repeat
  // count may run past the row: 5*4 in a row of three gives three 4s, and the next row starts on
  // the next line.
  const Case cases[] = {
      {"rows over several lines", "1 2\n3\n\n4 5\n6\n", 3, 2, {1, 2, 3, 4, 5, 6}},
      {"blank lines before a row's values", "\n\n1 2 3\n", 3, 1, {1, 2, 3}},
      {"commas, tabs, blanks", "1,2 ,3\n4\t5 , 6\n\t 7,\n8 9\n", 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"comma at a line end, then a line feed", "1,\n2,3\n", 3, 1, {1, 2, 3}},
      {"repeats", "2*7 -3\n3*-1\n", 3, 2, {7, 7, -3, -1, -1, -1}},
      {"a repeat past the row's end", "5*4\n1 2 3\n", 3, 2, {4, 4, 4, 1, 2, 3}},
      {"fractions toward zero", "12.7 -3.9 .5 -0.2 8.\n", 5, 1, {12, -3, 0, 0, 8}},
      {"exponents", "1.5e2 25E-1 1d3 2D+1 7.25e+01 123e-1\n", 6, 1, {150, 2, 1000, 20, 72, 12}},
      {"signs", "+5 -0 +0.5e1\n", 3, 1, {5, 0, 5}},
      {"modulo 65536",
       "40000 65536 -32769 -32768 32767 99999999999\n",
       6,
       1,
       {-25536, 0, 32767, -32768, 32767, -6145}},
      {"modulo of long and scaled values",
       "123456789012345678901234567890 1e30 -7e4 00000012\n",
       4,
       1,
       {2770, 0, -4464, 12}},
      {"tail after the last value ignored", "1 2 3 99 tail x,/\n4 5 6\n", 3, 2, {1, 2, 3, 4, 5, 6}},
      {"tail on a continuation line", "1\n2 3 junk\n4 5 6 7\n", 3, 2, {1, 2, 3, 4, 5, 6}},
      {"carriage return before line feeds", "1 2\r\n3\r\n4 5 6\r\n", 3, 2, {1, 2, 3, 4, 5, 6}},
      {"carriage return at the end of the file", "1 2 3\n4 5 6\r", 3, 2, {1, 2, 3, 4, 5, 6}},
      {"no line feed after the last value", "1 2 3\n4 5 6", 3, 2, {1, 2, 3, 4, 5, 6}},
      {"null values", ",5,6\n1,,3\n2* 9\n7 3*,\n", 3, 4, {0, 5, 6, 1, 0, 3, 0, 0, 9, 7, 0, 0}},
      {"slash ends a row early",
       "1 /\n2 3/ 8 8\n/\n4 5 6\n",
       3,
       4,
       {1, 0, 0, 2, 3, 0, 0, 0, 0, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    // Caught inside the loop, so that one text the reader rejects is reported by name and the
    // remaining cases still run.
    try {
      EXPECT_EQ(read_text(kHeader + c.rows, c.ncols, c.nrows), c.want) << c.what;
    } catch (const RunEnd& e) {
      ADD_FAILURE() << c.what << ": " << e.report;
    }
  }
}

TEST(TileText, HeaderLinesAreSkippedWhateverTheyHold) {
  // Six lines, among them an empty one, one holding just a carriage return, and one of 3,000,000
  // characters. The long one exceeds the 1 MiB block, which ends the run for a value but must not
  // for a header line.
  const std::string header = "1 2 3\n\n,,,/\n\r\n" + std::string(3000000, 'x') + "\n9*9\n";
  EXPECT_EQ(read_text(header + "4 5\n", 2, 1), (std::vector<std::int16_t>{4, 5}));
}

TEST(TileText, FaultsNameTheFileRowAndLine) {
  struct Case {
    const char* what;
    std::string text;
    int ncols, nrows;
    std::string want;  // part of the report
  };
  // The parts wanted also fix how a bad value is quoted: a carriage return inside it appears as a
  // question mark, which keeps the report on one line.
  const Case cases[] = {
      {"letters in a value", kHeader + "1 2\n3 2x 4\n", 2, 2,
       "row 2 (line 8): malformed value \"2x\""},
      {"a carriage return after a value", kHeader + "1\r2\n", 2, 1,
       "row 1 (line 7): malformed value \"1?2\""},
      {"a lone carriage return", kHeader + "1 \r 2\n", 2, 1,
       "row 1 (line 7): a carriage return that does not end a line"},
      {"sign without digits", kHeader + "- 1\n", 2, 1, "row 1 (line 7): malformed value \"-\""},
      {"minus inside a value", kHeader + "1-2 3\n", 2, 1, "malformed value \"1-2\""},
      {"two points", kHeader + "1..2 3\n", 2, 1, "malformed value \"1..2\""},
      {"exponent without digits", kHeader + "1e 3\n", 2, 1, "malformed value \"1e\""},
      {"zero repeat", kHeader + "0*5 3\n", 2, 1, "malformed value \"0*5\""},
      {"repeat of a word", kHeader + "2*x\n", 2, 1, "malformed value \"2*x\""},
      {"a quote", kHeader + "'5' 3\n", 2, 1, "malformed value \"'5'\""},
      {"too few rows", kHeader + "1 2\n3 4\n", 2, 3,
       "row 3 (line 9): end of file after 0 of 2 values"},
      {"a row cut short", kHeader + "1 2\n3", 2, 2,
       "row 2 (line 8): end of file after 1 of 2 values"},
      {"too few header lines", "a\nb\nc\n", 2, 1, "header line 4: end of file"},
      {"an empty file", "", 2, 1, "header line 1: end of file"},
  };
  for (const Case& c : cases) {
    const std::string report = read_failure(c.text, c.ncols, c.nrows);
    EXPECT_NE(report.find("dem/srtm_39_04.asc"), std::string::npos) << c.what << "\n" << report;
    EXPECT_NE(report.find(c.want), std::string::npos) << c.what << "\n" << report;
  }
}

TEST(TileText, AValueLongerThanTheBlockIsReported) {
  // 1,100,000 digits are more than the 1,048,576 characters of a block, so the value can't be held
  // whole, although its remainder modulo 65536 would be defined.
  const std::string report = read_failure(kHeader + std::string(1100000, '7') + " 1\n", 2, 1);
  EXPECT_NE(report.find("row 1 (line 7): a value longer than"), std::string::npos) << report;
}

// Long rows of varied heights in every form the text allows, about 1.3 MB,
// so that values cross 64-character windows and the 1 MiB block in many
// places; the header is lengthened by 0 to 4 characters to move them.
TEST(TileText, LongRowsInMixedFormsReadBackExactly) {
  // 48 rows make six rounds of the eight forms chosen by r % 8 below.
  constexpr int kCols = 6001, kRows = 48;
  const casegen::TileId id{39, 4};
  std::string body;
  std::vector<std::int16_t> want;
  for (int r = 1; r <= kRows; ++r) {
    for (int i = 1; i <= kCols; ++i) {
      // The 40000 added in every 97th column can push a height past 32767, so the reduction to 16
      // bits is exercised within long rows as well: 100 becomes 40100 and is stored as -25436.
      const int h = casegen::full_tile_height(id, i, 2000 + r) + (i % 97 == 0 ? 40000 : 0);
      // Taking the low 16 bits first and then reading them as signed states the reader's modulo
      // rule independently of the reader.
      want.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(h & 0xFFFF)));
      std::string v = std::to_string(h);
      // Forms 1 to 4 change the text of the value. Forms 5, 6, 7 and 0 leave it alone here, as
      // they differ in separators and line ends, set further down.
      switch (r % 8) {
        case 1:
          v += ".0";
          break;  // fractions
        case 2:
          v += "e0";
          break;  // exponents
        case 3:
          v = "1*" + v;
          break;  // repeats
        case 4:
          // Negative heights already carry a sign, and a second one in front would make the value
          // malformed.
          if (h >= 0 && i % 5 == 0) v = "+" + v;
          break;  // signs
        default:
          break;
      }
      body += v;
      // The last column is tested first, because it must end the line whatever the form; only form
      // 6 puts extra values and a word there, which the reader has to skip.
      if (i == kCols) {
        body += r % 8 == 5 ? "\r\n" : (r % 8 == 6 ? " 1 2 tail\n" : "\n");
      } else if (r % 8 == 7 && i % 1000 == 0) {
        // Breaks after columns 1000, 2000, ..., 6000, so such a row takes seven lines, and row and
        // line numbers drift apart.
        body += "\n";  // a row over several lines
      } else {
        body += r % 8 == 0 ? ", " : (r % 8 == 5 ? "\t" : " ");
      }
    }
  }
  // Without more than a block of text the test would pass without a value ever crossing a block
  // boundary.
  ASSERT_GT(body.size(), std::size_t{1} << 20);
  // The extra characters lengthen the first header line and add no line, so the rows and the
  // values wanted stay the same while their positions in the block move.
  for (int shift = 0; shift <= 4; ++shift) {
    const std::string header = std::string(static_cast<std::size_t>(shift), 'h') + kHeader;
    try {
      EXPECT_EQ(read_text(header + body, kCols, kRows), want) << "header longer by " << shift;
    } catch (const RunEnd& e) {
      ADD_FAILURE() << "header longer by " << shift << ": " << e.report;
    }
  }
  // A fault after them is reported at its row and line.
  std::string bad_row;
  // The forty values before the fault take 80 characters, which puts it beyond the first 64 of its
  // line. The row is also far too short, but the fault comes first and is the one reported.
  for (int i = 0; i < 40; ++i) bad_row += "5 ";
  bad_row += "1-2 7\n";
  const auto line = 6 + std::count(body.begin(), body.end(), '\n') + 1;
  const std::string report = read_failure(kHeader + body + bad_row, kCols, kRows + 1);
  EXPECT_NE(report.find("row 49 (line " + std::to_string(line) + "): malformed value \"1-2\""),
            std::string::npos)
      << report;
}

// --- Tile table ------------------------------------------------------------

TileTable table_for(const GridWindow& win, LogCapture& log) {
  // Clearing the log before the build leaves the caller with the lines of this build alone. The
  // height array is checked and dropped: its size is 5 degrees x 1200 cells + 1 = 6001 each way,
  // whatever the window.
  TileTable table;
  Array<std::int16_t> iht;
  log.clear();
  prep::build_tile_table(win, table, iht);
  EXPECT_EQ(iht.extent1(), 6001);
  EXPECT_EQ(iht.extent2(), 6001);
  return table;
}

std::vector<std::string> names(const TileTable& t) {
  // Table entries count from 1, as in the arrays. The names are copied into strings, so the list
  // stays valid after the table is gone.
  std::vector<std::string> out;
  for (int n = 1; n <= t.ntiles; ++n) out.emplace_back(t.ctile(n).view());
  return out;
}

// Entries run west to east within a row of tiles, and the rows south to north. File numbers go the
// other way in latitude: the tiles from 40 N are 04 and those from 45 N are 03, while the column
// number grows eastward, 39 at 10 E and 40 at 15 E.
TEST(TileTable, RangeLinesAndNamesInTableOrder) {
  LogCapture log;
  const TileTable t = table_for({40.2f, 10.3f, 49.7f, 19.9f}, log);
  const std::vector<std::string> want_names = {"srtm_39_04.asc", "srtm_40_04.asc", "srtm_39_03.asc",
                                               "srtm_40_03.asc"};
  EXPECT_EQ(names(t), want_names);
  // The first line gives the south edges of the first and last rows, then the west edges of the
  // first and last columns, then the count. So 45 is where the last row begins, not its north edge
  // at 50.
  std::vector<std::string> want_log = {int_line({40, 45, 10, 15, 4}), int_line({2, 2})};
  for (const auto& n : want_names) want_log.push_back(" file=" + n);
  EXPECT_EQ(log.lines(), want_log);
  // South, north, west and east edge of each entry, in table order.
  const float edges[4][4] = {
      {40, 45, 10, 15}, {40, 45, 15, 20}, {45, 50, 10, 15}, {45, 50, 15, 20}};
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(t.tfn(n), edges[n - 1][0]);
    EXPECT_EQ(t.tfx(n), edges[n - 1][1]);
    EXPECT_EQ(t.tln(n), edges[n - 1][2]);
    EXPECT_EQ(t.tlx(n), edges[n - 1][3]);
  }
}

// The bounds wanted are the window edges cut toward zero to a multiple of 5, less 5 more when the
// edge is below 0. So 7 gives 5, -7 gives -10, and -10 itself gives -15, one row more than the
// window needs.
TEST(TileTable, EdgesAndNamesAtTheLimits) {
  struct Case {
    const char* what;
    GridWindow win;
    int minlat, maxlat, minlon, maxlon;
    std::vector<std::string> names;
  };
  // Windows are given as south, west, north, east. A file number that does not fit two digits,
  // negative or above 99, appears as two asterisks, so different entries can share a name: -195
  // and -190 both do, while -185 gives 00.
  const Case cases[] = {
      {"south edge an exact negative multiple of 5: one row more",
       {-10.0f, 10.3f, -7.0f, 12.0f},
       -15,
       -10,
       10,
       10,
       {"srtm_39_15.asc", "srtm_39_14.asc"}},
      {"north edge an exact positive multiple of 5",
       {7.0f, 10.3f, 10.0f, 12.0f},
       5,
       10,
       10,
       10,
       {"srtm_39_11.asc", "srtm_39_10.asc"}},
      {"west edge beyond 180 W: ** and 00",
       {40.2f, -190.0f, 44.0f, -182.0f},
       40,
       40,
       -195,
       -185,
       {"srtm_**_04.asc", "srtm_**_04.asc", "srtm_00_04.asc"}},
      {"east edge beyond 180 E: 73 to 75",
       {40.2f, 176.0f, 44.0f, 190.0f},
       40,
       40,
       175,
       190,
       {"srtm_72_04.asc", "srtm_73_04.asc", "srtm_74_04.asc", "srtm_75_04.asc"}},
      {"row numbers beyond 99",
       {-460.0f, 10.3f, -456.0f, 12.0f},
       -465,
       -460,
       10,
       10,
       {"srtm_39_**.asc", "srtm_39_**.asc"}},
      // -0 is not below 0: no extra row or column.
      {"south and west edges at -0", {-0.0f, -0.0f, 3.0f, 2.0f}, 0, 0, 0, 0, {"srtm_37_12.asc"}},
      {"north and east edges at -0",
       {-3.0f, -2.0f, -0.0f, -0.0f},
       -5,
       0,
       -5,
       0,
       {"srtm_36_13.asc", "srtm_37_13.asc", "srtm_36_12.asc", "srtm_37_12.asc"}},
  };
  LogCapture log;
  for (const Case& c : cases) {
    const TileTable t = table_for(c.win, log);
    EXPECT_EQ(t.minlat, c.minlat) << c.what;
    EXPECT_EQ(t.maxlat, c.maxlat) << c.what;
    EXPECT_EQ(t.minlon, c.minlon) << c.what;
    EXPECT_EQ(t.maxlon, c.maxlon) << c.what;
    EXPECT_EQ(names(t), c.names) << c.what;
    // Every entry meets the window, those that only touch its edge included.
    for (int n = 1; n <= t.ntiles; ++n) EXPECT_TRUE(prep::tile_selected(t, n, c.win)) << c.what;
  }
}

TEST(TileTable, CellSpacingBits) {
  // Compared as bits because a decimal comparison could hide a neighbouring float; this is the
  // float nearest 1/1200. The division must then give exactly 6000 cells for the 5 degrees of a
  // tile.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(prep::kR30s), 0x3a5a740eu);
  EXPECT_EQ(5.0f / prep::kR30s, 6000.0f);
}

// --- Selection, path and columns ---------------------------------------------

TEST(TileSelection, LatitudesWithEdgesAndLongitudesAcrossTheMeridian) {
  struct Case {
    const char* what;
    float tfn, tln;  // south and west edge of the entry
    GridWindow win;
    bool want;
  };
  // Edges that touch count as meeting. Across the 180-degree meridian an edge is shifted by 360: a
  // window from -190 starts at 170, which a tile ending at 175 reaches and one ending at 165 does
  // not. Likewise a window ending at 190 ends at -170, west of a tile that starts at -165. NaN
  // must give false, so the conditions have to ask whether the tile meets the window; asking
  // whether it lies outside and negating the answer would select it.
  const Case cases[] = {
      {"inside", 40, 10, {41, 11, 44, 14}, true},
      {"north edge on the window's south edge", 40, 10, {45, 11, 46, 14}, true},
      {"south edge on the window's north edge", 40, 10, {38, 11, 40, 14}, true},
      {"south of the window", 40, 10, {45.01f, 11, 46, 14}, false},
      {"east edge on the window's west edge", 40, 10, {41, 15, 44, 16}, true},
      {"east of the window", 40, 10, {41, 4, 44, 9.99f}, false},
      {"check 2: eastern tile reaching the west edge moved east",
       40,
       170,
       {41, -190, 44, -150},
       true},
      {"check 2: eastern tile short of it", 40, 160, {41, -190, 44, -150}, false},
      {"check 3: western tile at the east edge moved west", 40, -180, {41, 150, 44, 190}, true},
      {"check 3: western tile east of it", 40, -165, {41, 150, 44, 190}, false},
      {"NaN window", 40, 10, {kNaN, kNaN, kNaN, kNaN}, false},
      {"NaN longitudes", 40, 10, {41, kNaN, 44, kNaN}, false},
  };
  for (const Case& c : cases) {
    // A table of one entry made by hand, with the four edge arrays and the count as its only
    // contents, so that edges can be set without going through the build. North and east edges
    // follow from the 5-degree size.
    TileTable t;
    t.ntiles = 1;
    t.tfn = Array<float>(1);
    t.tfx = Array<float>(1);
    t.tln = Array<float>(1);
    t.tlx = Array<float>(1);
    t.tfn(1) = c.tfn;
    t.tfx(1) = c.tfn + 5;
    t.tln(1) = c.tln;
    t.tlx(1) = c.tln + 5;
    EXPECT_EQ(prep::tile_selected(t, 1, c.win), c.want) << c.what;
  }
}

TEST(TilePath, PrefixUpToTheFirstBlank) {
  // Takes at most 255 characters, as the unsigned fill length would wrap beyond that. 255 is the
  // length of the resulting path; the input is one longer, hence the extra blank added in the
  // cases.
  auto padded = [](std::string s) { return s + std::string(255 - s.size(), ' '); };
  // Without a blank in the 256 characters no prefix is found, and the path is the bare file name.
  // Zero bytes are not blanks, so an unassigned text behaves the same way.
  prep::Text<256> no_blank;
  no_blank.c.fill('d');
  prep::Text<256> unassigned;  // zero bytes
  struct Case {
    const char* what;
    std::string topo_in;
    std::string want;
  };
  // No separator is inserted, so the directory must bring its own. In the last case 250 characters
  // of prefix leave room for 5 of the name, and the rest is cut without an error.
  const Case cases[] = {
      {"directory", padded("/data/dem/") + " ", padded("/data/dem/srtm_39_04.asc")},
      {"no separator of its own", padded("tiles") + " ", padded("tilessrtm_39_04.asc")},
      {"only up to the first blank", "dem/ a b" + std::string(248, ' '),
       padded("dem/srtm_39_04.asc")},
      {"256 characters without a blank", std::string(no_blank.view()), padded("srtm_39_04.asc")},
      {"a leading blank", " /data/dem/" + std::string(245, ' '), padded("srtm_39_04.asc")},
      {"never assigned", std::string(unassigned.view()), padded("srtm_39_04.asc")},
      {"cut to 255", std::string(250, 'p') + "      ", std::string(250, 'p') + "srtm_"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prep::tile_path(c.topo_in, "srtm_39_04.asc").view(), c.want) << c.what;
  }
}

TEST(TileColumns, MarginsAndLimits) {
  // Distances of a half cell keep the cut to a whole number away from rounding, so these cases
  // test the rule and not the last bit of a float.
  constexpr float c = 1.0f / 1200.0f;  // one cell
  struct Case {
    const char* what;
    float awlo, almn, aelo, almx;
    int nwd, ned, nlo1, nlo2;
  };
  // The first and last column keep a margin of four beyond the counted cells and are held within 1
  // to 6001. A west edge 10.5 cells in gives nwd = -10 and column 10 - 4 = 6; at 4.5 cells the
  // result would be 0 and becomes 1. On the east side ned = 10 gives 6001 - 10 + 4 = 5995, and ned
  // = 2 would give 6003 and becomes 6001.
  const Case cases[] = {
      {"window beyond both edges", 10, 10 - 100.5f * c, 15, 15 + 100.5f * c, 100, -100, 1, 6001},
      {"west edge in the first cell", 10, 10 + 0.5f * c, 15, 15 + 100.5f * c, 0, -100, 1, 6001},
      {"west edge 4.5 cells in", 10, 10 + 4.5f * c, 15, 15 + 100.5f * c, -4, -100, 1, 6001},
      {"west edge 5.5 cells in", 10, 10 + 5.5f * c, 15, 15 + 100.5f * c, -5, -100, 1, 6001},
      {"west edge 10.5 cells in", 10, 10 + 10.5f * c, 15, 15 + 100.5f * c, -10, -100, 6, 6001},
      {"east edge in the last cell", 10, 10 - 100.5f * c, 15, 15 + 0.5f * c, 100, 0, 1, 6001},
      {"east edge 2.5 cells in", 10, 10 - 100.5f * c, 15, 15 - 2.5f * c, 100, 2, 1, 6001},
      {"east edge 10.5 cells in", 10, 10 - 100.5f * c, 15, 15 - 10.5f * c, 100, 10, 1, 5995},
      {"west edge beyond 180 W, eastern tile", 170, -190 + 10.5f * c, 175, -185 - 100.5f * c, -10,
       100, 6, 5905},
      {"west edge east, western tile", -185, 175 + 10.5f * c, -180, 180 + 100.5f * c, -10, -100, 6,
       6001},
      {"east edge beyond 180 E, western tile", -180, 150 - 0.5f * c, -175, 185 - 10.5f * c, 36000,
       10, 1, 5995},
      {"east edge west, eastern tile", 180, -190 + 0.5f * c, 185, -175 - 10.5f * c, 11999, 10, 1,
       5995},
      // Edges that put a distance within rounding of a whole number of
      // cells: the window edge is moved by 360 degrees before the tile edge
      // is subtracted; subtracting both in turn gives one cell more or less.
      {"west edge beyond 180 W, moved first", 170, -189.99501f, 175, -185 - 100.5f * c, -5, 100, 1,
       5905},
      {"west edge east, moved first", -185, 175.00499f, -180, 180 + 100.5f * c, -5, -100, 1, 6001},
      {"east edge west, moved first", 170, -190 - 100.5f * c, 175, -185.006668f, 100, 8, 1, 5997},
      {"east edge beyond 180 E, moved first", -180, 150 - 0.5f * c, -175, 184.993332f, 36000, 8, 1,
       5997},
  };
  for (const Case& k : cases) {
    // The latitudes 40 and 45 are the same for every case, since only the longitudes are varied
    // here.
    const prep::TileColumns got =
        prep::tile_columns(k.awlo, k.aelo, 6001, {40, k.almn, 45, k.almx});
    EXPECT_EQ(got.nwd, k.nwd) << k.what;
    EXPECT_EQ(got.ned, k.ned) << k.what;
    EXPECT_EQ(got.nlo1, k.nlo1) << k.what;
    EXPECT_EQ(got.nlo2, k.nlo2) << k.what;
  }
}

// --- The tile loop step on files -------------------------------------------

class LoadTile : public ::testing::Test {
 protected:
  // One tile, srtm_39_04.asc (40 to 45 N, 10 to 15 E), under "dem/".
  const GridWindow win_{40.2f, 10.3f, 44.7f, 14.9f};
  // 4 + 252 = 256 characters, the blank-padded length that the path cases use; the prefix ends at
  // the first blank.
  const std::string topo_in_ = "dem/" + std::string(252, ' ');
  // The relative "dem/" paths used by the tests resolve under this directory.
  prep::test::InScratchDir dir_;
  LogCapture log_;
  TileTable table_;
  Array<std::int16_t> iht_;
  prep::CurrentTile tile_;

  // The build sizes iht_ and fills the table that load() reads, so it has to come first. Its log
  // lines are then dropped, which lets the tests compare the lines of the load alone.
  void SetUp() override {
    prep::build_tile_table(win_, table_, iht_);
    log_.clear();
    fs::create_directories("dem");
  }
  // The log shows a path at its full 255 characters, trailing blanks included, so the lines wanted
  // need the same padding.
  static std::string fname(const std::string& path) {
    return path + std::string(255 - path.size(), ' ');
  }
  bool load(int n = 1) { return prep::load_tile(table_, n, win_, topo_in_, iht_, tile_); }
  // The run end of a load that ends the run (status -1 when it returned).
  RunEnd load_ending_run() {
    try {
      load();
    } catch (const RunEnd& e) {
      return e;
    }
    return {-1, {}};
  }
};

TEST_F(LoadTile, ReadsTheTileAndSetsNegativeHeightsToZero) {
  // The first row is 4 values and 5997 repeats, 6001 in all. 40000 is reduced to -25536 before
  // negative heights are set to zero, so it ends as 0 and not as a tall peak.
  std::string text = casegen::tile_header({39, 4}) + "-32768 -1 40000 123 5997*7\n";
  // Repeats keep the file small while still giving 6001 values in each of the remaining 6000 rows.
  for (int r = 2; r <= 6001; ++r) text += "6001*5\n";
  casegen::write_text_file("dem/srtm_39_04.asc", text);
  ASSERT_TRUE(load());
  EXPECT_EQ(log_.lines(),
            (std::vector<std::string>{" Lendo arquivo:", " " + fname("dem/srtm_39_04.asc")}));
  EXPECT_EQ(iht_(1, 1), 0);
  EXPECT_EQ(iht_(2, 1), 0);
  EXPECT_EQ(iht_(3, 1), 0);
  EXPECT_EQ(iht_(4, 1), 123);
  EXPECT_EQ(iht_(5, 1), 7);
  EXPECT_EQ(iht_(6001, 1), 7);
  EXPECT_EQ(iht_(1, 2), 5);
  EXPECT_EQ(iht_(6001, 6001), 5);
  EXPECT_EQ(tile_.awlo, 10.0f);
  EXPECT_EQ(tile_.alt0d, 45.0f);
  EXPECT_EQ(tile_.nlat, 6001);
  // Compared with tile_columns itself, as the numbers it gives are fixed by the TileColumns test;
  // here it matters that the load passes on the tile's own edges.
  const prep::TileColumns cols = prep::tile_columns(10.0f, 15.0f, 6001, win_);
  EXPECT_EQ(tile_.nlo1, cols.nlo1);
  EXPECT_EQ(tile_.nlo2, cols.nlo2);
}

TEST_F(LoadTile, AMissingTileIsFilledWithZeros) {
  // Start from 9, so that the zeros can only come from the load. A missing file is no error:
  // load() still returns true, and the tile counts as height 0 throughout.
  iht_.fill(9);
  ASSERT_TRUE(load());
  EXPECT_EQ(log_.lines(),
            (std::vector<std::string>{" Preenchendo arquivo:", " " + fname("dem/srtm_39_04.asc")}));
  const auto heights = iht_.span();
  EXPECT_EQ(std::count(heights.begin(), heights.end(), std::int16_t{0}),
            static_cast<std::ptrdiff_t>(heights.size()));
}

TEST_F(LoadTile, AnEntryOutsideTheWindowIsNotTouched) {
  TileTable other;
  Array<std::int16_t> unused;
  // This table's tile ends at 35 N, south of the window's 40.2. It is built with its own height
  // array so that iht_ keeps the 9s that would reveal a write.
  prep::build_tile_table({30.2f, 10.3f, 34.7f, 14.9f}, other, unused);
  log_.clear();
  iht_.fill(9);
  EXPECT_FALSE(prep::load_tile(other, 1, win_, topo_in_, iht_, tile_));
  EXPECT_TRUE(log_.lines().empty());
  EXPECT_EQ(iht_(1, 1), 9);
}

// A file that exists but cannot be opened (also for root): a directory, a socket.
TEST_F(LoadTile, AFileThatCannotBeOpenedStopsTheRunAfterTheOpenErrorBlock) {
  const std::string stars(49, '*');
  const std::string bang = "***********!!!!!!!!!!!!!!!!!********************";
  const std::vector<std::string> block = {" Error opening input topo data.**********************",
                                          "    Filename = ",
                                          " " + fname("dem/srtm_39_04.asc"),
                                          " " + stars,
                                          " " + bang,
                                          " " + bang,
                                          " " + bang,
                                          "  M I S S I N G   S O M E   D A T A !!!!!!!!!!!!",
                                          " " + bang,
                                          " " + bang,
                                          " " + bang,
                                          " " + stars};
  // The block's first line is the failure's message, also for standard error.
  const std::string message = block[0] + "\n";
  fs::create_directory("dem/srtm_39_04.asc");
  RunEnd end = load_ending_run();
  EXPECT_EQ(end.status, prep::kExitFailure);
  EXPECT_EQ(end.report, message);
  EXPECT_EQ(log_.lines(), block);
  // The name has to be free again, because binding a socket to an existing path fails.
  fs::remove("dem/srtm_39_04.asc");

  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = (dir_.path() / "dem/srtm_39_04.asc").string();
  // The path must be shorter than the field, not just fit it: copy() adds no end mark, and the
  // zero byte after the text comes from the zeroed structure.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  path.copy(addr.sun_path, path.size());
  ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  // Drops the block logged for the directory, so the comparison below sees the second one alone.
  log_.clear();
  end = load_ending_run();
  EXPECT_EQ(end.status, prep::kExitFailure);
  EXPECT_EQ(end.report, message);
  EXPECT_EQ(log_.lines(), block);
  ::close(s);
}

TEST_F(LoadTile, AMalformedTileEndsTheRunWithItsPath) {
  casegen::write_text_file("dem/srtm_39_04.asc",
                           casegen::compact_tile_text({39, 4}, {1, 2, 3, 4}, 10) + "6001*x\n");
  try {
    load();
    FAIL() << "the run went on";
  } catch (const RunEnd& e) {
    EXPECT_EQ(e.status, prep::kExitError);
    EXPECT_NE(e.report.find("dem/srtm_39_04.asc"), std::string::npos) << e.report;
    EXPECT_NE(e.report.find("row 11 (line 17)"), std::string::npos) << e.report;
    // The reading line follows a complete read only.
    EXPECT_TRUE(log_.lines().empty()) << log_.text();
  }
}

// Two entries with the same name are each looked up.
TEST(LoadTileAcrossTheMeridian, EntriesWithTheSameNameAreEachRead) {
  prep::test::InScratchDir dir;
  LogCapture log;
  const GridWindow win{40.2f, -190.0f, 44.0f, -182.0f};
  TileTable table;
  Array<std::int16_t> iht;
  prep::build_tile_table(win, table, iht);
  // The asterisks are literal characters of the file name, not a pattern. The file serves the
  // entries at -195 and -190, and the one at -185 has none.
  casegen::write_text_file("srtm_**_04.asc", casegen::compact_tile_text({1, 4}, {5, 5, 5, 5}));
  log.clear();
  prep::CurrentTile tile;
  // All blanks give an empty prefix, so the names are looked up directly in the scratch directory.
  const std::string topo_in(256, ' ');
  for (int n = 1; n <= table.ntiles; ++n) {
    ASSERT_TRUE(prep::load_tile(table, n, win, topo_in, iht, tile)) << n;
  }
  const std::vector<std::string> lines = log.lines();
  // Two lines for each of the three entries: two reads of the same file, then a fill with zeros.
  // Had the second entry reused the first one's heights without a read, its lines would be
  // missing.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], " Lendo arquivo:");
  // One leading blank, the 14 characters of the name and the first blank of the padding make 16.
  EXPECT_EQ(lines[1].substr(0, 16), " srtm_**_04.asc ");
  EXPECT_EQ(lines[2], " Lendo arquivo:");
  EXPECT_EQ(lines[3].substr(0, 16), " srtm_**_04.asc ");
  EXPECT_EQ(lines[4], " Preenchendo arquivo:");
  EXPECT_EQ(lines[5].substr(0, 16), " srtm_00_04.asc ");
}

TEST(ReleaseTileArrays, KeepsTheNames) {
  LogCapture log;
  TileTable t;
  Array<std::int16_t> iht;
  prep::build_tile_table({40.2f, 10.3f, 49.7f, 19.9f}, t, iht);
  // Frees the heights and the edge arrays, which selecting and loading need, so it belongs after
  // the last load. The names remain readable, down to the last of the four entries.
  prep::release_tile_arrays(t, iht);
  EXPECT_TRUE(iht.empty());
  EXPECT_TRUE(t.tfn.empty() && t.tfx.empty() && t.tln.empty() && t.tlx.empty());
  EXPECT_EQ(t.ctile(4).view(), "srtm_40_03.asc");
}

}  // namespace
