// The terrain run from the configuration read through the tile loop, on small
// generated cases with compact tiles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "casegen/casegen.hpp"
#include "casegen/tiles.hpp"
#include "support/program_run.hpp"

namespace prep::test {
namespace {

namespace fs = std::filesystem;

std::string int_line(std::initializer_list<int> values) {
  std::string line;
  for (int v : values) {
    const std::string s = std::to_string(v);
    line += ' ' + std::string(12 - s.size(), ' ') + s;
  }
  return line;
}

// The path line of a tile: a blank and the path blank-filled to 255.
std::string path_line(const std::string& path) {
  return " " + path + std::string(255 - path.size(), ' ');
}

// make_case with compact tiles; seares 5 selects no mask builder, so the run
// stops after the tiles and the statistics.
void make_case(const fs::path& dir, const std::string& centre) {
  ASSERT_EQ(make_case_in(CASEGEN_EXE, dir,
                         "--im 11 --jm 11 --centre " + centre +
                             " --step 0.02 0.02 --seares 5 --tiles compact"),
            0);
}

// The two reals after the '=' of a grid window line.
std::vector<float> window_values(const std::string& line) {
  std::istringstream in(line.substr(line.find('=') + 1));
  std::vector<float> v;
  for (float x; in >> x;) v.push_back(x);
  return v;
}

// The index of the first line equal to `line` at or after `from`, or -1.
int find_line(const std::vector<std::string>& lines, const std::string& line, int from = 0) {
  for (int i = from; i < static_cast<int>(lines.size()); ++i) {
    if (lines[i] == line) return i;
  }
  return -1;
}

TEST(TerrainRun, LogFromTheStartThroughTheTileLoop) {
  ScratchDir dir;
  // A grid on the corner of four tiles; one of them is missing.
  make_case(dir.path(), "45 10");
  for (const char* name :
       {"srtm_38_04.asc", "srtm_39_04.asc", "srtm_38_03.asc", "srtm_39_03.asc"}) {
    ASSERT_TRUE(fs::exists(dir / ("tiles/" + std::string(name)))) << name;
  }
  fs::remove(dir / "tiles/srtm_38_03.asc");

  const ProgramResult r = run_in(RARERED_EXE, dir.path());
  EXPECT_EQ(r.status, 1) << r.err;
  const std::vector<std::string> lines = r.log_lines();
  ASSERT_GE(lines.size(), 44u) << r.out;

  // The start-up report twice, the second copy directly before D1.
  const std::vector<std::string> first(lines.begin(), lines.begin() + 10);
  const std::vector<std::string> second(lines.begin() + 10, lines.begin() + 20);
  EXPECT_EQ(first[0].rfind(" initializing for a model run of length: ", 0), 0u);
  EXPECT_EQ(first[9], " seares in zov_commons:     5.000000    ");
  EXPECT_EQ(first, second);

  const std::vector<std::string> head(lines.begin() + 20, lines.begin() + 25);
  EXPECT_EQ(head[0], " back from zov_commons    5.000000    ");
  EXPECT_EQ(head[1], " ZOV grid window:");
  EXPECT_EQ(head[2].rfind("    Northwest =", 0), 0u) << head[2];
  EXPECT_EQ(head[3].rfind("    Southeast =", 0), 0u) << head[3];
  EXPECT_EQ(head[4], " ");
  // The grid spans about 0.1 degree north and south of 45 N and 0.28 degree
  // west and east of 10 E: each line gives the latitude first.
  const std::vector<float> north_west = window_values(head[2]);
  const std::vector<float> south_east = window_values(head[3]);
  ASSERT_EQ(north_west.size(), 2u) << head[2];
  ASSERT_EQ(south_east.size(), 2u) << head[3];
  EXPECT_NEAR(north_west[0], 45.1f, 0.02f) << head[2];
  EXPECT_NEAR(north_west[1], 9.72f, 0.02f) << head[2];
  EXPECT_NEAR(south_east[0], 44.9f, 0.02f) << head[3];
  EXPECT_NEAR(south_east[1], 10.28f, 0.02f) << head[3];

  const std::vector<std::string> tiles(lines.begin() + 25, lines.begin() + 44);
  const std::vector<std::string> want_tiles = {
      int_line({40, 45, 5, 10, 4}),
      int_line({2, 2}),
      " file=srtm_38_04.asc",
      " file=srtm_39_04.asc",
      " file=srtm_38_03.asc",
      " file=srtm_39_03.asc",
      tiles[6],  // D6, checked below
      " Lendo arquivo:",
      path_line("tiles/srtm_38_04.asc"),
      " Lendo arquivo:",
      path_line("tiles/srtm_39_04.asc"),
      " Preenchendo arquivo:",
      path_line("tiles/srtm_38_03.asc"),
      " Lendo arquivo:",
      path_line("tiles/srtm_39_03.asc"),
      " done reading data?",
      " nssbsp=            17",
      " imjm=           116",
      tiles[18],  // the next step's first line
  };
  EXPECT_EQ(tiles, want_tiles);
  EXPECT_EQ(tiles[6], " wbd, sbd   -0.2000000      -9.9999994E-02");

  // The statistics and the box-height line come between D9 and D10; D10 is
  // the last line and no result file is written.
  EXPECT_EQ(lines.back(), " BAD VALUE FOR SEARES!!!!!!     5.000000    ");
  EXPECT_FALSE(fs::exists(dir / "ZEFF"));
  EXPECT_FALSE(fs::exists(dir / "topo_out.bin"));
}

TEST(TerrainRun, ATileThatCannotBeOpenedEndsTheRunAfterTheOpenErrorBlock) {
  ScratchDir dir;
  make_case(dir.path(), "42.5 12.5");
  // A directory exists but is no file to read, whoever runs the test.
  fs::remove(dir / "tiles/srtm_39_04.asc");
  fs::create_directory(dir / "tiles/srtm_39_04.asc");

  const ProgramResult r = run_in(RARERED_EXE, dir.path());
  EXPECT_EQ(r.status, 1) << r.err;
  const std::vector<std::string> lines = r.log_lines();
  const std::string stars(49, '*');
  const std::string bang = " ***********!!!!!!!!!!!!!!!!!********************";
  const std::vector<std::string> block = {" Error opening input topo data.**********************",
                                          "    Filename = ",
                                          path_line("tiles/srtm_39_04.asc"),
                                          " " + stars,
                                          bang,
                                          bang,
                                          bang,
                                          "  M I S S I N G   S O M E   D A T A !!!!!!!!!!!!",
                                          bang,
                                          bang,
                                          bang,
                                          " " + stars};
  ASSERT_GE(lines.size(), block.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - 12, lines.end()), block) << r.out;
  EXPECT_EQ(find_line(lines, " file=srtm_39_04.asc"), static_cast<int>(lines.size()) - 14);
  // Standard error holds the block's first line before the stop's lines.
  EXPECT_EQ(r.err.rfind(block[0] + "\n", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("STOP"), std::string::npos);
}

TEST(TerrainRun, AMalformedTileEndsTheRunWithAReport) {
  struct Case {
    const char* what;
    std::string text;
    std::string where;
  };
  const casegen::TileId id{39, 4};
  const casegen::CompactTile h{100, 200, 300, 400};
  const Case cases[] = {
      {"too few rows", casegen::compact_tile_text(id, h, 100), "row 101 (line 107)"},
      {"a malformed value", casegen::compact_tile_text(id, h, 6) + "3000*12a 3001*4\n",
       "row 7 (line 13): malformed value \"3000*12a\""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    make_case(dir.path(), "42.5 12.5");
    casegen::write_text_file(dir / "tiles/srtm_39_04.asc", c.text);
    const ProgramResult r = run_in(RARERED_EXE, dir.path());
    EXPECT_EQ(r.status, 127) << c.what;
    EXPECT_NE(r.err.find("tiles/srtm_39_04.asc"), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.where), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(find_line(r.log_lines(), " done reading data?"), -1) << c.what;
  }
}

}  // namespace
}  // namespace prep::test
