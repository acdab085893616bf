/*
 * Checks the writers of the "ZEFF" and terrain files, the sampled log rows and the clean-up of
 * elevated water by what they leave behind: raw bytes read back, log lines and the way a run ends.
 * Each test starts in a scratch directory with the shared records reset, and must set the grid
 * before building arrays, because the builders take their size from grid_const. Expected values
 * are mostly functions of column and row, so one function both fills the compact input and
 * predicts the im x jm output. The clean-up tests work directly on small arrays, except the last,
 * which runs the whole driver and compares its log with its file.
 */
#include "prep/topo/terrain/result_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "casegen/casegen.hpp"
#include "casegen/mask_tiles.hpp"
#include "casegen/tiles.hpp"
#include "prep/topo/terrain/mainprog.hpp"
#include "prep/util/run_end.hpp"
#include "prep/util/zcommons.hpp"
#include "support/log_capture.hpp"
#include "support/program_run.hpp"

namespace {

namespace fs = std::filesystem;
using prep::Array;
using prep::grid_const;
using prep::RecordFile;
using prep::RunEnd;

// Handed to the writer and expected back exactly, without a tolerance: writing only carries values
// and does no arithmetic on them.
constexpr float kZ0 = 0.15f;

// A value of the im x jm layout, given per position (i, j).
using Field = std::function<float(std::int32_t i, std::int32_t j)>;

// The last column that holds an H point in row j.
std::int32_t last_column(std::int32_t im, std::int32_t j) {
  // Odd rows hold im points and even rows one fewer: for im = 31, row 1 ends at column 31 and row
  // 2 at column 30.
  return j % 2 == 1 ? im : im - 1;
}

// The compact H-point array whose H point at column i of row j holds f(i, j).
Array<float> compact(const Field& f) {
  const std::int32_t im = grid_const.im, jm = grid_const.jm;
  Array<float> a(grid_const.imjm);
  // Arrays count from 1, so k is raised before each store. Rows follow each other without gaps:
  // with im = 31, k = 31 is the end of row 1 and k = 32 is column 1 of row 2. The loops store
  // exactly imjm values, provided set_grid has run.
  std::int32_t k = 0;
  for (std::int32_t j = 1; j <= jm; ++j) {
    for (std::int32_t i = 1; i <= last_column(im, j); ++i) a(++k) = f(i, j);
  }
  return a;
}

// Column i of row j in the im x jm layout: column im of an even row shows the
// H point at column im-1.
std::int32_t h_point_column(std::int32_t i, std::int32_t j) {
  return i == grid_const.im && j % 2 == 0 ? i - 1 : i;
}

// Whether position (i, j) of the layout shows a boundary-frame H point.
bool in_frame(std::int32_t i, std::int32_t j) {
  const std::int32_t jm = grid_const.jm;
  // Going through h_point_column puts both column im and column im-1 of an even row in the frame.
  // On a 31 x 31 grid (31, 4) folds to column 30, the last of row 4, while (30, 5) is inside
  // because row 5 ends at 31.
  return j <= 2 || j >= jm - 1 || i == 1 || h_point_column(i, j) == last_column(grid_const.im, j);
}

std::string file_bytes(const char* name) {
  return prep::test::read_file(name);
}

// Reads a little-endian word byte by byte, whatever the byte order of the host. The step through
// unsigned char keeps bytes from 0x80 up from being sign-extended into the higher bits. The bytes
// 04 0f 00 00 give 0x0f04 = 3844.
std::int32_t word_at(const std::string& bytes, std::size_t offset) {
  std::uint32_t w = 0;
  for (int b = 0; b < 4; ++b) {
    w |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + b])) << (8 * b);
  }
  return static_cast<std::int32_t>(w);
}

// Copies the bits of the word into a float; memcpy does this without breaking the aliasing rules.
float float_at(const std::string& bytes, std::size_t offset) {
  const std::int32_t w = word_at(bytes, offset);
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}

// Turns the RunEnd that ends a run into a return value. If the call returns normally, the test is
// marked failed but goes on, with status -1 and an empty report.
template <class Call>
RunEnd run_end_of(Call&& call) {
  try {
    call();
  } catch (RunEnd& e) {
    return e;
  }
  ADD_FAILURE() << "the call did not end the run";
  return {-1, {}};
}

// Builds a log line as one blank, the text, then each integer in a blank plus 12 columns. With
// iteration 1 the line is 31 characters long: 1 + 17 for the text + 13. The longest 32-bit value
// has 11 characters, so a field and its terminator fit in 16 bytes.
std::string free_ints(const std::string& text, std::initializer_list<std::int32_t> values) {
  std::string line = " " + text;
  for (const std::int32_t v : values) {
    char field[16];
    std::snprintf(field, sizeof field, " %12d", v);
    line += field;
  }
  return line;
}

// The text brings its own leading blank, so the line starts with two. pass_lines searches for
// exactly this beginning.
std::string start_line(std::int32_t iter) {
  return free_ints(" START ITERATION ", {iter});
}
// Announces a height set to 0 while the point remains water.
std::string zero_elev_line(std::int32_t i, std::int32_t j) {
  return free_ints("making elevated water point zero elev at : ", {i, j});
}
// Announces a cleared mask while the height remains as it was.
std::string land_line(std::int32_t i, std::int32_t j) {
  return free_ints("making elevated water point a land point at: ", {i, j});
}

// Every test runs in a fresh scratch directory with its own log and grid.
class ResultFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    prep::reset_shared_records();
    // The old directory has to be noted before the change, or TearDown could not go back to it.
    previous_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  void TearDown() override {
    // Leaves the scratch directory while dir_ still exists; members are destroyed only after
    // TearDown.
    fs::current_path(previous_);
    prep::reset_shared_records();
  }

  static void set_grid(std::int32_t im, std::int32_t jm) {
    grid_const.im = im;
    grid_const.jm = jm;
    // Every second row lacks one point, hence the subtraction of jm / 2: 31 x 31 gives 961 - 15 =
    // 946 and 15 x 15 gives 225 - 7 = 218.
    grid_const.imjm = im * jm - jm / 2;
  }

  // Four directions of roughness in compact order, direction m holding f(i, j, m).
  static Array<float> roughness(const std::function<float(std::int32_t, std::int32_t, int)>& f) {
    Array<float> z0eff(grid_const.imjm, 4);
    for (int m = 1; m <= 4; ++m) {
      // Each direction is built as its own compact array and then copied into column m, so all
      // four share the point order of compact.
      const Array<float> one = compact([&](std::int32_t i, std::int32_t j) { return f(i, j, m); });
      for (std::int32_t k = 1; k <= grid_const.imjm; ++k) z0eff(k, m) = one(k);
    }
    return z0eff;
  }

  prep::test::ScratchDir dir_;
  fs::path previous_;
  prep::test::LogCapture log_;
};

// ---------------------------------------------------------------- "ZEFF"

TEST_F(ResultFilesTest, RoughnessFileHoldsFourLayoutRecordsAndStaysOpen) {
  set_grid(31, 31);
  // Every H point and direction has its own exact value.
  const Array<float> z0eff = roughness([](std::int32_t i, std::int32_t j, int m) {
    // Column and row stay below 100, so no two points or directions share a value. The largest,
    // 43131, is far below 2^24 and therefore exact as a float.
    return static_cast<float>(m * 10000 + j * 100 + i);
  });
  // Declared outside the call because the file has to stay open after it. The bytes are read below
  // while zeff is still open, so they must have reached the file by the time the write returns.
  RecordFile zeff;
  prep::write_roughness_file(z0eff, zeff);

  EXPECT_EQ(log_.lines(), (std::vector<std::string>{" to conh12t", " 2d zoeff values"}));
  ASSERT_TRUE(zeff.is_open());
  EXPECT_EQ(zeff.path(), "ZEFF");

  const std::string bytes = file_bytes("ZEFF");
  // Four records of 31 * 31 * 4 = 3844 data bytes, each between two 4-byte length words: 4 * 3852
  // = 15408.
  ASSERT_EQ(bytes.size(), 15408u);
  for (int m = 1; m <= 4; ++m) {
    SCOPED_TRACE("record " + std::to_string(m));
    // Record m begins after m - 1 whole records, so record 2 starts at byte 3852. The length word
    // stands before the data and again behind them.
    const std::size_t start = static_cast<std::size_t>(m - 1) * (3844 + 8);
    EXPECT_EQ(word_at(bytes, start), 3844);
    EXPECT_EQ(word_at(bytes, start + 4 + 3844), 3844);
    for (std::int32_t j = 1; j <= 31; ++j) {
      for (std::int32_t i = 1; i <= 31; ++i) {
        const float got =
            float_at(bytes, start + 4 + 4 * static_cast<std::size_t>((j - 1) * 31 + i - 1));
        // An assertion rather than an expectation: a shifted layout would otherwise report nearly
        // all 961 positions.
        ASSERT_EQ(got, static_cast<float>(m * 10000 + j * 100 + h_point_column(i, j)))
            << "column " << i << ", row " << j;
      }
    }
    // Column im of an even row repeats column im-1.
    const std::size_t row2 = start + 4 + 4 * 31;
    EXPECT_EQ(float_at(bytes, row2 + 4 * 30), float_at(bytes, row2 + 4 * 29));
  }
}

TEST_F(ResultFilesTest, RoughnessFileHoldsTheFrameValueAllAroundTheFrame) {
  set_grid(31, 31);
  const Array<float> z0eff = roughness([](std::int32_t i, std::int32_t j, int m) {
    // Interior values are 1.5 to 4.5, exact as floats and different from the frame value and from
    // each other, so a misplaced point or direction shows.
    return in_frame(i, j) ? kZ0 : 0.5f + static_cast<float>(m);
  });
  RecordFile zeff;
  prep::write_roughness_file(z0eff, zeff);

  const std::string bytes = file_bytes("ZEFF");
  ASSERT_EQ(bytes.size(), 15408u);
  int frame_positions = 0;
  for (int m = 1; m <= 4; ++m) {
    const std::size_t data = static_cast<std::size_t>(m - 1) * 3852 + 4;
    for (std::int32_t j = 1; j <= 31; ++j) {
      for (std::int32_t i = 1; i <= 31; ++i) {
        const float got =
            float_at(bytes, data + 4 * static_cast<std::size_t>((j - 1) * 31 + i - 1));
        // Rows 1, 2, jm-1, jm, column 1, column im, and column im-1 of even rows.
        const bool frame = j <= 2 || j >= 30 || i == 1 || i == 31 || (j % 2 == 0 && i == 30);
        frame_positions += frame ? 1 : 0;
        EXPECT_EQ(got, frame ? kZ0 : 0.5f + static_cast<float>(m))
            << "record " << m << ", column " << i << ", row " << j;
      }
    }
  }
  // Per record, four full rows give 124 positions, columns 1 and 31 of the 27 rows between them
  // give 54, and column 30 of the 13 even rows 4 to 28 gives 13: 191 in all. The count makes sure
  // the frame condition itself covers what it should.
  EXPECT_EQ(frame_positions, 4 * (4 * 31 + 27 * 2 + 13));
}

TEST_F(ResultFilesTest, ExistingLongerFilesAreReplaced) {
  set_grid(31, 31);
  // Longer than both results, so a write that did not truncate the old file would leave a tail of
  // junk and show in the size.
  const std::string junk(40000, 'x');
  // The temporary stream is destroyed at the end of the statement, which closes the junk file
  // before the writers open it.
  for (const char* name : {"ZEFF", "terrain.bin"}) std::ofstream(name, std::ios::binary) << junk;

  const Array<float> z0eff = roughness([](std::int32_t, std::int32_t, int) { return kZ0; });
  RecordFile zeff;
  prep::write_roughness_file(z0eff, zeff);
  Array<float> hgt(31, 31), sm(31, 31);
  prep::write_terrain_file(hgt, sm, "terrain.bin");

  const std::string roughness_bytes = file_bytes("ZEFF");
  ASSERT_EQ(roughness_bytes.size(), 15408u);
  EXPECT_EQ(word_at(roughness_bytes, 0), 3844);
  // The last 4 bytes are the closing length word, so the 4 before them are the final float: column
  // 31, row 31 of record 4.
  EXPECT_EQ(float_at(roughness_bytes, 15408 - 8), kZ0);
  const std::string terrain_bytes = file_bytes("terrain.bin");
  // One record holds both fields: 2 * 3844 = 7688 data bytes and two length words make 7696, with
  // the closing word at 7692.
  ASSERT_EQ(terrain_bytes.size(), 7696u);
  EXPECT_EQ(word_at(terrain_bytes, 7692), 7688);
}

// ---------------------------------------------------------- terrain file

TEST_F(ResultFilesTest, TerrainFileIsOneRecordOfHeightThenMask) {
  set_grid(31, 31);
  const Array<float> hgtk =
      compact([](std::int32_t i, std::int32_t j) { return static_cast<float>(j * 100 + i); });
  const Array<float> smk =
      compact([](std::int32_t i, std::int32_t j) { return (i + 2 * j) % 3 == 0 ? 1.0f : 0.0f; });
  // Passed in without a size: convert_and_sample has to give both arrays their im x jm shape
  // before the writer can use them.
  Array<float> hgt, sm;
  prep::convert_and_sample(hgtk, smk, hgt, sm);
  prep::write_terrain_file(hgt, sm, "terrain.bin");

  const std::string bytes = file_bytes("terrain.bin");
  ASSERT_EQ(bytes.size(), 7696u);
  EXPECT_EQ(word_at(bytes, 0), 7688);
  EXPECT_EQ(word_at(bytes, 7692), 7688);
  for (std::int32_t j = 1; j <= 31; ++j) {
    for (std::int32_t i = 1; i <= 31; ++i) {
      const std::size_t at = 4 * static_cast<std::size_t>((j - 1) * 31 + i - 1);
      // The folded column enters the mask formula too. In row 4, column 31 shows column 30, where
      // (30 + 8) % 3 = 2 gives 0; using 31 directly would give 39 % 3 = 0 and expect 1.
      const std::int32_t h = h_point_column(i, j);
      ASSERT_EQ(float_at(bytes, 4 + at), static_cast<float>(j * 100 + h))
          << "height, column " << i << ", row " << j;
      // The mask starts right behind the heights, 3844 bytes into the data, in the same row order.
      ASSERT_EQ(float_at(bytes, 4 + 3844 + at), (h + 2 * j) % 3 == 0 ? 1.0f : 0.0f)
          << "mask, column " << i << ", row " << j;
    }
  }
}

TEST_F(ResultFilesTest, TerrainFilePathIsUsedWithoutItsBlanks) {
  set_grid(31, 31);
  Array<float> hgt(31, 31), sm(31, 31);
  struct Case {
    std::string given, file;
  };
  // The first path is padded to 256 characters (11 + 245), so no terminator can be counted on to
  // end it. The second shows that blanks in front are dropped as well.
  const Case cases[] = {
      {"terrain.bin" + std::string(245, ' '), "terrain.bin"},
      {"   lead.bin  ", "lead.bin"},
  };
  for (const Case& c : cases) {
    prep::Text256 topo_out;
    topo_out.assign(c.given);
    prep::write_terrain_file(hgt, sm, topo_out.view());
    EXPECT_EQ(file_bytes(c.file.c_str()).size(), 7696u) << "'" << c.given << "'";
  }
  // Exactly two files means that no extra one was created under a name that still carries its
  // blanks.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
}

TEST_F(ResultFilesTest, TerrainFileWithoutPathEndsTheRunNamingTopoOut) {
  set_grid(31, 31);
  Array<float> hgt(31, 31), sm(31, 31);
  prep::Text256 blank;
  blank.assign("");
  const prep::Text256 never_given;  // all zero bytes
  for (const auto& topo_out : {blank, never_given}) {
    const RunEnd end = run_end_of([&] { prep::write_terrain_file(hgt, sm, topo_out.view()); });
    EXPECT_EQ(end.status, 127);
    EXPECT_NE(end.report.find("topo_out"), std::string::npos) << end.report;
  }
  // The run has to end before anything is created, not after an attempt to open a file.
  EXPECT_TRUE(fs::is_empty("."));
}

TEST_F(ResultFilesTest, TerrainFileNamedLikeTheOpenRoughnessFileEndsTheRun) {
  set_grid(31, 31);
  const Array<float> z0eff = roughness([](std::int32_t, std::int32_t, int) { return kZ0; });
  RecordFile zeff;
  prep::write_roughness_file(z0eff, zeff);
  Array<float> hgt(31, 31), sm(31, 31);

  // zeff is still open here, and that is what makes the name a conflict; in an earlier test a
  // closed leftover "ZEFF" is simply replaced.
  const RunEnd end = run_end_of([&] { prep::write_terrain_file(hgt, sm, "ZEFF"); });
  EXPECT_EQ(end.status, 127);
  EXPECT_NE(end.report.find("ZEFF"), std::string::npos) << end.report;
  // The refused write must leave the roughness records at full length, so the check has to come
  // before any truncation.
  EXPECT_EQ(file_bytes("ZEFF").size(), 15408u);
}

// ---------------------------------------------------------- sampled rows

// The lines that whole-metre heights give in fields of F5.0 and one blank,
// 22 fields to a line, without the blank at the end of a line.
std::vector<std::string> height_lines(const std::vector<float>& values) {
  std::vector<std::string> lines;
  for (std::size_t n = 0; n < values.size(); ++n) {
    // Starts a line at values 0, 22, 44 and so on; an empty list gives no line. Each line
    // therefore holds at least one field, which the removal of its last blank relies on.
    if (n % 22 == 0) lines.emplace_back();
    char field[16];
    // Four digits, a point and a blank: 50 becomes "  50. ". Values must be whole and have at most
    // four characters, or the columns would shift.
    std::snprintf(field, sizeof field, "%4d. ", static_cast<int>(values[n]));
    lines.back() += field;
  }
  for (std::string& l : lines) l.pop_back();
  return lines;
}

TEST_F(ResultFilesTest, SampledRowsShowEverySampledColumnNorthernRowFirst) {
  struct Case {
    std::int32_t im, jm;
    std::vector<std::int32_t> columns;  // sampled columns
    std::int32_t mask_step;             // rows between mask rows; 0: no mask rows
  };
  auto range = [](std::int32_t from, std::int32_t to, std::int32_t step) {
    std::vector<std::int32_t> v;
    for (std::int32_t x = from; x <= to; x += step) v.push_back(x);
    return v;
  };
  // The steps listed here agree with whole-number division: columns 31 / 15 = 2, 25 / 15 = 1, 61 /
  // 15 = 4 and 14 / 15 = 0; mask rows 31 / 30 = 1, 61 / 30 = 2 and 21 / 30 = 0. A step of 0 stands
  // for no rows.
  const Case cases[] = {
      {31, 31, range(1, 31, 2), 1},
      {25, 31, range(1, 25, 1), 1},  // 25 heights: a line of 22 and one of 3
      {61, 61, range(1, 61, 4), 2},  // steps of 2 rows and 4 columns, down to row 1
      {31, 21, range(1, 31, 2), 0},  // jm below 30: no mask rows
      {14, 31, {}, 0},               // im below 15: no sampled rows
  };
  // Heights from 1 to 9999 m, a mask without a pattern along rows or columns.
  auto height = [](std::int32_t i, std::int32_t j) { return static_cast<float>(j * 100 + i); };
  auto mask = [](std::int32_t i, std::int32_t j) { return (7 * i + 3 * j) % 5 == 0 ? 1.0f : 0.0f; };
  for (const Case& c : cases) {
    SCOPED_TRACE("im " + std::to_string(c.im) + ", jm " + std::to_string(c.jm));
    // SetUp runs once per test, not per case, so each case clears the records and the log itself.
    prep::reset_shared_records();
    set_grid(c.im, c.jm);
    log_.clear();
    Array<float> hgt, sm;
    prep::convert_and_sample(compact(height), compact(mask), hgt, sm);

    // The heading is expected even when no row follows it.
    std::vector<std::string> expected = {" sea mask at end of topo "};
    if (!c.columns.empty() && c.mask_step > 0) {
      for (std::int32_t j = c.jm; j >= 1; j -= c.mask_step) {
        std::string line;
        for (const std::int32_t i : c.columns)
          line += mask(h_point_column(i, j), j) == 1.0f ? "1." : "0.";
        expected.push_back(line);
      }
    }
    if (!c.columns.empty()) {
      // Height rows are four rows apart whatever the grid: 31, 27, ..., 3 for jm = 31 gives 8 of
      // them, and 61, 57, ..., 1 gives 16. They do not depend on mask_step, so the case with jm =
      // 21 still has 6.
      for (std::int32_t j = c.jm; j >= 1; j -= 4) {
        std::vector<float> values;
        for (const std::int32_t i : c.columns) values.push_back(height(h_point_column(i, j), j));
        for (const std::string& l : height_lines(values)) expected.push_back(l);
      }
    }
    EXPECT_EQ(log_.lines(), expected);
  }
}

TEST_F(ResultFilesTest, SampledRowsOf31By31HaveTheirWidths) {
  set_grid(31, 31);
  Array<float> hgt, sm;
  prep::convert_and_sample(compact([](std::int32_t, std::int32_t) { return 1234.0f; }),
                           compact([](std::int32_t, std::int32_t) { return 1.0f; }), hgt, sm);
  const auto lines = log_.lines();
  // One heading, 31 mask rows and 8 height rows. The loops below index by this order: mask rows at
  // 1 to 31, height rows from 32.
  ASSERT_EQ(lines.size(), 1u + 31 + 8);
  std::string mask_row, height_row;
  // Columns 1, 3, ..., 31 make 16 fields: 16 * 2 = 32 characters of mask, and 16 * 6 - 1 = 95 of
  // heights once the final blank is gone.
  for (int n = 0; n < 16; ++n) {
    mask_row += "1.";
    height_row += n == 0 ? "1234." : " 1234.";
  }
  ASSERT_EQ(mask_row.size(), 32u);
  ASSERT_EQ(height_row.size(), 95u);
  for (std::size_t n = 1; n <= 31; ++n) EXPECT_EQ(lines[n], mask_row) << "line " << n;
  for (std::size_t n = 32; n < lines.size(); ++n) EXPECT_EQ(lines[n], height_row) << "line " << n;
}

TEST_F(ResultFilesTest, SampledHeightsRoundToWholeMetresHalvesAway) {
  set_grid(31, 31);
  const Array<float> hgtk = compact([](std::int32_t i, std::int32_t j) {
    if (j == 31 && i == 1) return 123.5f;
    if (j == 31 && i == 3) return 0.4f;
    return 0.0f;
  });
  Array<float> hgt, sm;
  prep::convert_and_sample(hgtk, compact([](std::int32_t, std::int32_t) { return 0.0f; }), hgt, sm);
  const auto lines = log_.lines();
  ASSERT_GT(lines.size(), 32u);
  EXPECT_EQ(lines[32].substr(0, 12), " 124.    0. ");
}

// ------------------------------------------------------------- clean-up

constexpr float kLand = 20.0f;  // height of the land around the test points

// Sets up a small grid, runs the clean-up once on it and lets the test look at the arrays, the row
// offsets and the messages per pass. Call make_grid before each run, since the clean-up changes
// the arrays in place.
class CleanupTest : public ResultFilesTest {
 protected:
  // A 15 x 15 grid of land with the given points.
  struct Point {
    // Column, row, height in metres and mask, where 1 is water and 0 is land.
    std::int32_t i, j;
    float h, m;
  };
  void make_grid(std::initializer_list<Point> points) {
    set_grid(15, 15);
    hgt_.acquire(15, 15);
    sm_.acquire(15, 15);
    hgt_.fill(kLand);
    sm_.fill(0.0f);
    for (const Point& p : points) {
      hgt_(p.i, p.j) = p.h;
      sm_(p.i, p.j) = p.m;
    }
    // One entry per row; the clean-up fills in the values.
    ioffw_.acquire(15);
    ioffe_.acquire(15);
  }
  void run() {
    log_.clear();
    prep::elevated_water_cleanup(hgt_, sm_, ioffw_, ioffe_);
  }
  // The messages of pass `iter` (the lines after its START line).
  std::vector<std::string> pass_lines(std::int32_t iter) const {
    const auto lines = log_.lines();
    std::vector<std::string> out;
    // Messages count only while `in` is set. Every START line sets it anew, so the next pass ends
    // the collection, and lines before the first START are dropped.
    bool in = false;
    for (const std::string& l : lines) {
      if (l.rfind("  START ITERATION ", 0) == 0) {
        in = l == start_line(iter);
        continue;
      }
      if (in) out.push_back(l);
    }
    return out;
  }

  Array<float> hgt_, sm_;
  Array<std::int32_t> ioffw_, ioffe_;
};

TEST_F(CleanupTest, FivePassesAreLoggedEvenWhenNothingChanges) {
  make_grid({{7, 7, 50.0f, 1.0f}});  // elevated water without a sea-level neighbour
  run();
  std::vector<std::string> expected;
  for (std::int32_t iter = 1; iter <= 5; ++iter) expected.push_back(start_line(iter));
  EXPECT_EQ(log_.lines(), expected);
  EXPECT_EQ(hgt_(7, 7), 50.0f);
  EXPECT_EQ(sm_(7, 7), 1.0f);
  for (std::int32_t j = 1; j <= 15; ++j) {
    // Column offsets of the two diagonal neighbours in the rows beside row j. For column 7 they
    // are columns 6 and 7 in an odd row, and 7 and 8 in an even one.
    EXPECT_EQ(ioffw_(j), j % 2 == 1 ? -1 : 0) << j;
    EXPECT_EQ(ioffe_(j), j % 2 == 1 ? 0 : 1) << j;
  }
}

TEST_F(CleanupTest, ElevatedWaterNextToSeaLevelWaterBySizeAndKind) {
  struct Case {
    const char* what;
    Point centre, other;
    float h, m;      // the centre afterwards
    bool land_line;  // which message, when it changes
  };
  // The limit is strict: 99.9 m is lowered, 100 m turns to land with its height kept. A neighbour
  // counts as sea only with mask 1 and height 0 together. In the last two cases the sea lies in
  // rows 15 and 1, which are never visited themselves but are still read as neighbours.
  const Case cases[] = {
      {"99.9 m becomes sea level", {7, 7, 99.9f, 1.0f}, {6, 7, 0.0f, 1.0f}, 0.0f, 1.0f, false},
      {"exactly 100 m becomes land", {7, 7, 100.0f, 1.0f}, {6, 7, 0.0f, 1.0f}, 100.0f, 0.0f, true},
      {"2500 m becomes land", {7, 7, 2500.0f, 1.0f}, {8, 7, 0.0f, 1.0f}, 2500.0f, 0.0f, true},
      {"sea-level water stays", {7, 7, 0.0f, 1.0f}, {6, 7, 0.0f, 1.0f}, 0.0f, 1.0f, false},
      {"land stays", {7, 7, 50.0f, 0.0f}, {6, 7, 0.0f, 1.0f}, 50.0f, 0.0f, false},
      {"land at 0 m is no sea", {7, 7, 50.0f, 1.0f}, {6, 7, 0.0f, 0.0f}, 50.0f, 1.0f, false},
      {"water above 0 m is no sea", {7, 7, 50.0f, 1.0f}, {6, 7, 0.5f, 1.0f}, 50.0f, 1.0f, false},
      // Outside columns and rows 3 to 13 nothing is visited.
      {"column 2 stays", {2, 7, 50.0f, 1.0f}, {1, 7, 0.0f, 1.0f}, 50.0f, 1.0f, false},
      {"column im-1 stays", {14, 7, 50.0f, 1.0f}, {15, 7, 0.0f, 1.0f}, 50.0f, 1.0f, false},
      {"row 2 stays", {7, 2, 50.0f, 1.0f}, {6, 2, 0.0f, 1.0f}, 50.0f, 1.0f, false},
      {"row jm-1 stays", {7, 14, 50.0f, 1.0f}, {6, 14, 0.0f, 1.0f}, 50.0f, 1.0f, false},
      {"column 3 row 13 is visited", {3, 13, 50.0f, 1.0f}, {3, 15, 0.0f, 1.0f}, 0.0f, 1.0f, false},
      {"column 13 row 3 is visited", {13, 3, 50.0f, 1.0f}, {13, 1, 0.0f, 1.0f}, 0.0f, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make_grid({c.centre, c.other});
    run();
    const auto [i, j, h0, m0] = c.centre;
    EXPECT_EQ(hgt_(i, j), c.h);
    EXPECT_EQ(sm_(i, j), c.m);
    EXPECT_EQ(hgt_(c.other.i, c.other.j), c.other.h);
    EXPECT_EQ(sm_(c.other.i, c.other.j), c.other.m);
    const bool changed = c.h != h0 || c.m != m0;
    std::vector<std::string> first;
    if (changed) first.push_back(c.land_line ? land_line(i, j) : zero_elev_line(i, j));
    EXPECT_EQ(pass_lines(1), first);
    // After pass 1 the centre is no longer elevated water, or never qualified, so later passes
    // have nothing to report.
    for (std::int32_t iter = 2; iter <= 5; ++iter) EXPECT_TRUE(pass_lines(iter).empty());
  }
}

TEST_F(CleanupTest, EightNeighboursInOddAndEvenRows) {
  struct Case {
    std::int32_t j;       // row of the elevated water point at column 7
    std::int32_t di, dj;  // where the sea-level water point lies
    bool neighbour;
  };
  // Neighbouring rows are shifted by half a column, so the point straight north or south is two
  // rows away, and the diagonals fall on different columns for odd and even j. The false entries
  // are the positions that a mix-up of the parities would accept.
  const Case cases[] = {
      // Odd row: the rows beside it hold their H points half a column east.
      {7, 0, 1, true},    // north-east
      {7, -1, 1, true},   // north-west
      {7, -1, -1, true},  // south-west
      {7, 0, -1, true},   // south-east
      {7, 1, 1, false},
      {7, 1, -1, false},
      // Even row: the rows beside it hold their H points half a column west.
      {8, 1, 1, true},   // north-east
      {8, 0, 1, true},   // north-west
      {8, 0, -1, true},  // south-west
      {8, 1, -1, true},  // south-east
      {8, -1, 1, false},
      {8, -1, -1, false},
      // Same column or row, either parity.
      {7, -1, 0, true},  // west
      {8, 1, 0, true},   // east
      {7, 0, 2, true},   // north
      {8, 0, -2, true},  // south
      {7, 2, 0, false},
      {8, 0, 3, false},
      {7, 1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.j) + ", sea at (" + std::to_string(c.di) + ", " +
                 std::to_string(c.dj) + ")");
    make_grid({{7, c.j, 40.0f, 1.0f}, {7 + c.di, c.j + c.dj, 0.0f, 1.0f}});
    run();
    EXPECT_EQ(hgt_(7, c.j), c.neighbour ? 0.0f : 40.0f);
  }
}

TEST_F(CleanupTest, ChangesSpreadInScanOrderWithinAPass) {
  struct Case {
    const char* what;
    Point sea;
    std::vector<Point> water;  // elevated water, below 100 m
    // Parallel to `water`: entry n belongs to point n.
    std::vector<int> pass;     // pass in which each becomes sea level, 0: never
  };
  auto run_of = [](std::int32_t from, std::int32_t to) {
    std::vector<Point> v;
    for (std::int32_t i = from; i <= to; ++i) v.push_back({i, 7, 30.0f, 1.0f});
    return v;
  };
  // Rows are scanned south to north and each row west to east, with changes taking effect at once.
  // Sea in the west passes through columns 4 to 12 in one pass, as each point sees its western
  // neighbour already lowered. From the east it gains one column per pass, 12 to 8, and columns 4
  // to 7 are still at 30 m after the fifth.
  const Case cases[] = {
      {"west-east run touching sea at its west end",
       {3, 7, 0.0f, 1.0f},
       run_of(4, 12),
       {1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"west-east run touching sea at its east end",
       {13, 7, 0.0f, 1.0f},
       run_of(4, 12),
       {0, 0, 0, 0, 5, 4, 3, 2, 1}},
      // (5, 8) is the north-west neighbour of (6, 7); rows go south to north.
      {"sea reaches the southern point first",
       {7, 7, 0.0f, 1.0f},
       {{6, 7, 30.0f, 1.0f}, {5, 8, 30.0f, 1.0f}},
       {1, 1}},
      {"sea reaches the northern point first",
       {4, 8, 0.0f, 1.0f},
       {{6, 7, 30.0f, 1.0f}, {5, 8, 30.0f, 1.0f}},
       {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make_grid({c.sea});
    // make_grid takes an initializer list, which cannot be built from a vector at run time, so the
    // water points are stored here.
    for (const Point& p : c.water) {
      hgt_(p.i, p.j) = p.h;
      sm_(p.i, p.j) = p.m;
    }
    run();
    for (int iter = 1; iter <= 5; ++iter) {
      // Points of a pass are listed in scan order already.
      std::vector<std::string> expected;
      for (std::size_t n = 0; n < c.water.size(); ++n) {
        if (c.pass[n] == iter) expected.push_back(zero_elev_line(c.water[n].i, c.water[n].j));
      }
      EXPECT_EQ(pass_lines(iter), expected) << "pass " << iter;
    }
    for (std::size_t n = 0; n < c.water.size(); ++n) {
      EXPECT_EQ(hgt_(c.water[n].i, c.water[n].j), c.pass[n] == 0 ? 30.0f : 0.0f)
          << "column " << c.water[n].i << ", row " << c.water[n].j;
    }
  }
}

TEST_F(CleanupTest, SampledRowsShowTheValuesBeforeTheCleanUp) {
  // The driver's own run on a generated 31 x 31 case with mask tiles, its
  // terrain at 150 m north of 45 N and at 50 m south of it: the clean-up
  // turns the elevated water next to the frame into land in the north and
  // into sea-level water in the south. The rows sampled before it still show
  // those points as they were.
  casegen::Settings s;
  s.grid.dlmd = 0.01f;
  s.grid.dphd = 0.01f;
  s.seares = 3.0f;
  casegen::write_configuration(".", s);
  for (const casegen::TileId id : casegen::covering_tiles(s.grid)) {
    // 150 m and 50 m lie on either side of the 100 m limit, so one run produces both kinds of
    // change.
    const std::int16_t h = id.south() >= 45 ? 150 : 50;
    casegen::write_text_file(s.topo_in + casegen::tile_name(id),
                             casegen::compact_tile_text(id, {h, h, h, h}));
  }
  casegen::write_mask_tiles(".", s.grid);
  prep::zov_commons();
  log_.clear();
  // The driver ends by throwing a RunEnd even when it succeeds; kExitStop is the status of a
  // normal finish.
  const RunEnd end = run_end_of([] { prep::mainprog(); });
  ASSERT_EQ(end.status, prep::kExitStop) << end.report;

  // Mask rows 31..1 and height rows 31, 27, ..., 3, each of columns 1, 3,
  // ..., 31; then the clean-up.
  constexpr std::int32_t n = 31;
  const std::vector<std::string> lines = log_.lines();
  const auto header = std::find(lines.begin(), lines.end(), " sea mask at end of topo ");
  ASSERT_NE(header, lines.end());
  const auto cleanup = std::find(header, lines.end(), start_line(1));
  // Fixing the distance at 40 lines first lets the row iterators below be indexed without further
  // checks.
  ASSERT_EQ(cleanup - header, 1 + n + 8);
  const auto mask_rows = header + 1;
  const auto height_rows = mask_rows + n;
  const std::string terrain = file_bytes("topo_out.bin");
  ASSERT_EQ(terrain.size(), 8u * n * n + 8);
  // Reads the state after the clean-up from the file: layer 0 holds the heights, layer 1 the mask.
  auto after = [&](int layer, std::int32_t i, std::int32_t j) {
    return float_at(terrain, 4 + 4 * static_cast<std::size_t>(layer * n * n + (j - 1) * n + i - 1));
  };

  std::int32_t to_land = 0, to_sea_level = 0;  // changes at sampled positions
  for (auto line = cleanup; line != lines.end(); ++line) {
    std::int32_t i = 0, j = 0;
    // A blank in a scanf format matches any run of blanks, so field widths do not matter here;
    // lines of other kinds yield fewer than two numbers and are passed over.
    if (std::sscanf(line->c_str(), " making elevated water point a land point at: %d %d", &i, &j) ==
        2) {
      EXPECT_EQ(after(1, i, j), 0.0f) << i << "," << j;
      if (i % 2 == 0) continue;
      ++to_land;
      // Mask rows start at row 31, so row j is at n - j. A sampled column i is entry (i - 1) / 2
      // of two characters each, which puts it at offset i - 1.
      const std::string& row = mask_rows[n - j];
      EXPECT_EQ(row.substr(static_cast<std::size_t>(i - 1), 2), "1.")
          << i << "," << j << ": " << row;
    } else if (std::sscanf(line->c_str(), " making elevated water point zero elev at : %d %d", &i,
                           &j) == 2) {
      EXPECT_EQ(after(0, i, j), 0.0f) << i << "," << j;
      // Only odd columns and every fourth row from 31 down were logged as heights: row 27 is entry
      // 1, row 26 has none.
      if (i % 2 == 0 || (n - j) % 4 != 0) continue;
      ++to_sea_level;
      const std::string& row = height_rows[(n - j) / 4];
      // Entry (i - 1) / 2 with six characters each starts at 3 * (i - 1); column 5 is at offset
      // 12.
      EXPECT_EQ(row.substr(static_cast<std::size_t>(3 * (i - 1)), 5), "  50.")
          << i << "," << j << ": " << row;
    }
  }
  // Without these two the loop could pass by finding no sampled change at all.
  EXPECT_GT(to_land, 0);
  EXPECT_GT(to_sea_level, 0);
}

}  // namespace
