// Whole runs on generated cases, from the configuration to both result files,
// for every mask data set.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.hpp"

namespace prep::test {
namespace {

namespace fs = std::filesystem;

// Runs the built program on generated 31 x 31 cases and checks its exit status, its log and its
// two binary result files. Each case goes through the same steps: the generator fills a scratch
// directory, the program runs there, and the log and the record-framed files are read back. The
// parameterized test covers the mask data sets with the same expectations, adjusted by seares and
// sigma. The remaining tests cover runs that end early or with status 127, and a narrower grid
// that builds its own command.
struct RunCase {
  const char* name;
  // Selects the mask source: 2, 4 and 8 take the gridded branch of the expected log, 3 the mask
  // tile branch, and 5 ends the run before any mask is built.
  float seares;
  // Widens the box loop to every H point, and lifts the requirement that the frame of the terrain
  // file be water at height 0.
  bool sigma;
  const char* centre;  // "LAT LON"
};

// seares 2 covers North America only, so its case is centred there.
const RunCase kCases[] = {
    {"gridded_2min", 2.0f, false, "40 -95"}, {"gridded_2min_sigma", 2.0f, true, "40 -95"},
    {"gridded_4min", 4.0f, false, "45 12"},  {"gridded_4min_sigma", 4.0f, true, "45 12"},
    {"gridded_8min", 8.0f, false, "45 12"},  {"gridded_8min_sigma", 8.0f, true, "45 12"},
    {"mask_tiles", 3.0f, false, "45 12"},
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr std::int32_t kIm = 31, kJm = 31;

void make_case(const fs::path& dir, const RunCase& c, const std::string& extra = "") {
  const std::string options = "--im " + std::to_string(kIm) + " --jm " + std::to_string(kJm) +
                              " --centre " + c.centre + " --step 0.01 0.01 --seares " +
                              std::to_string(c.seares) + (c.sigma ? " --sigma" : "") +
                              " --tiles compact " + extra;
  ASSERT_EQ(make_case_in(CASEGEN_EXE, dir, options), 0) << options;
}

// The reals of a record-framed file, record by record.
std::vector<std::vector<float>> records_of(const fs::path& p) {
  const std::string bytes = read_file(p);
  std::vector<std::vector<float>> out;
  std::size_t at = 0;
  // Each record is a 4-byte length, the payload and the same length again, so a record of len
  // bytes advances the position by len + 8.
  while (at + 4 <= bytes.size()) {
    std::int32_t len = 0;
    std::memcpy(&len, bytes.data() + at, 4);
    std::vector<float> v(static_cast<std::size_t>(len) / 4);
    std::memcpy(v.data(), bytes.data() + at + 4, static_cast<std::size_t>(len));
    std::int32_t tail = 0;
    std::memcpy(&tail, bytes.data() + at + 4 + len, 4);
    EXPECT_EQ(tail, len);
    out.push_back(std::move(v));
    at += 8 + static_cast<std::size_t>(len);
  }
  // Fails when one to three stray bytes, too few for another length, follow the last record.
  EXPECT_EQ(at, bytes.size());
  return out;
}

// Value (i, j) of an im x jm layer.
float at(const std::vector<float>& v, std::size_t layer, std::int32_t i, std::int32_t j) {
  // i and j count from 1 and i runs fastest: (1, 1) is index 0 and (31, 2) is index 61. Layer 1
  // starts at index 961.
  return v[layer * kIm * kJm + static_cast<std::size_t>((j - 1) * kIm + (i - 1))];
}

// Whether the position is a boundary-frame H point or the repeated column.
bool frame_position(std::int32_t i, std::int32_t j) {
  if (j <= 2 || j >= kJm - 1) return true;
  // Odd rows hold 31 H points and even rows 30. On even rows i = 30 is the last H point and i = 31
  // its repetition, so both count as frame.
  const std::int32_t last = j % 2 == 1 ? kIm : kIm - 1;
  return i == 1 || i >= last;
}

// The line of the box-height loop: the interior range, or every H point
// with sigma.
std::string sigma_loop_line(bool sigma) {
  auto i12 = [](std::int32_t v) {
    const std::string d = std::to_string(v);
    return std::string(12 - d.size(), ' ') + d;
  };
  // Each of the 15 even rows has one H point less, giving 961 - 15 = 946. Without sigma the range
  // is 63 to 884, which drops 62 points at either end; with sigma it is 1 to 946.
  const std::int32_t imjm = kIm * kJm - kJm / 2;
  const std::int32_t first = sigma ? 1 : 2 * kIm + 1;
  const std::int32_t last = sigma ? imjm : imjm - 2 * kIm;
  return " looping on 109 from   " + i12(first) + "  to  " + i12(last);
}

class WholeRun : public testing::TestWithParam<RunCase> {};

TEST_P(WholeRun, EndsNormallyWithBothResultFiles) {
  const RunCase& c = GetParam();
  ScratchDir dir;
  make_case(dir.path(), c);
  const ProgramResult r = run_in(RARERED_EXE, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("STOP"), std::string::npos);
  const std::vector<std::string> lines = r.log_lines();

  // The sections of the log, in order.
  const bool tiles_mask = c.seares == 3.0f;
  const std::string loop = sigma_loop_line(c.sigma);
  const std::vector<std::string> sections = {
      " back from zov_commons",
      " ZOV grid window:",
      " wbd, sbd ",
      " done reading data?",
      " boxes with       0 subboxes filled:",
      " topo,land,subboxes           totals:",
      loop,
      tiles_mask ? " im,jm,wbd,sbd,tph0d,dtr " : " starting sea program, seares= ",
      tiles_mask ? " sea within sea30 subroutine" : " GOT TO THIS POINT",
      " sea mask  ",
      " silhouette/mean topography is done",
      " empty subboxes have been filled",
      " constants defined",
      " statistics zeroed out",
      " memory here?",
      " z0eff calculation done",
      " statistics for topography source data   4",
      " statistics for topography source data   3",
      " statistics for topography source data   2",
      " statistics for topography source data   1",
      " to conh12t",
      " 2d zoeff values",
      " sea mask at end of topo ",
      "  START ITERATION             1",
      "  START ITERATION             5",
  };
  std::size_t from = 0;
  for (const std::string& s : sections) {
    std::size_t i = from;
    while (i < lines.size() && lines[i].rfind(s, 0) != 0) ++i;
    ASSERT_LT(i, lines.size()) << "missing or out of order: '" << s << "'";
    if (s == loop) {
      EXPECT_EQ(lines[i], loop);
    }
    from = i + 1;
  }
  // After the fifth pass only its own messages follow.
  for (std::size_t i = from; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(" making elevated water point", 0), 0u) << lines[i];
  }

  // "ZEFF": four records of im x jm; 0.15 at every boundary-frame position,
  // which takes in column im of an even row, the repeat of column im-1 (the
  // row's last H point, a frame point too).
  const auto zeff = records_of(dir / "ZEFF");
  ASSERT_EQ(zeff.size(), 4u);
  EXPECT_EQ(fs::file_size(dir / "ZEFF"), 16u * kIm * kJm + 32);
  for (const auto& rec : zeff) {
    ASSERT_EQ(rec.size(), static_cast<std::size_t>(kIm * kJm));
    for (std::int32_t j = 1; j <= kJm; ++j) {
      for (std::int32_t i = 1; i <= kIm; ++i) {
        const float v = at(rec, 0, i, j);
        if (frame_position(i, j)) {
          EXPECT_EQ(v, 0.15f) << i << "," << j;
        } else {
          EXPECT_GE(v, 0.15f * 0.999f) << i << "," << j;
        }
      }
    }
  }

  // The terrain file: one record, heights then mask.
  const auto topo = records_of(dir / "topo_out.bin");
  ASSERT_EQ(topo.size(), 1u);
  EXPECT_EQ(fs::file_size(dir / "topo_out.bin"), 8u * kIm * kJm + 8);
  ASSERT_EQ(topo[0].size(), static_cast<std::size_t>(2 * kIm * kJm));
  int land = 0, water = 0;
  for (std::int32_t j = 1; j <= kJm; ++j) {
    for (std::int32_t i = 1; i <= kIm; ++i) {
      const float h = at(topo[0], 0, i, j), m = at(topo[0], 1, i, j);
      EXPECT_GE(h, 0.0f);
      ASSERT_TRUE(m == 0.0f || m == 1.0f) << m;
      if (frame_position(i, j) && !c.sigma) {
        EXPECT_EQ(m, 1.0f) << i << "," << j;
        EXPECT_EQ(h, 0.0f) << i << "," << j;
      }
      (m == 0.0f ? land : water) += 1;
    }
    // Column im of an even row repeats column im-1. With sigma the frame
    // keeps its heights, so the repeat shows in them.
    if (j % 2 == 0 && j < kJm) {
      EXPECT_EQ(at(topo[0], 0, kIm, j), at(topo[0], 0, kIm - 1, j));
      EXPECT_EQ(at(topo[0], 1, kIm, j), at(topo[0], 1, kIm - 1, j));
    }
  }
  // The generated coast crosses every case's grid.
  EXPECT_GT(land, 0);
  EXPECT_GT(water, 0);
}

// The case names become the test name suffixes, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(MaskDataSets, WholeRun, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RunCase>& i) { return i.param.name; });

TEST(WholeRunFailures, UnusableSearesStopsAfterTheStatisticsWithoutResultFiles) {
  ScratchDir dir;
  make_case(dir.path(), {"bad", 5.0f, false, "45 12"});
  const ProgramResult r = run_in(RARERED_EXE, dir.path());
  EXPECT_EQ(r.status, 1);
  const auto lines = r.log_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), " BAD VALUE FOR SEARES!!!!!!     5.000000    ");
  EXPECT_EQ(r.err.rfind(lines.back() + "\n", 0), 0u) << r.err;
  EXPECT_EQ(lines[lines.size() - 2].rfind(" looping on 109 from", 0), 0u);
  EXPECT_FALSE(fs::exists(dir / "ZEFF"));
  EXPECT_FALSE(fs::exists(dir / "topo_out.bin"));
}

TEST(WholeRunFailures, MissingGriddedMaskFileStopsAfterItsLine) {
  ScratchDir dir;
  make_case(dir.path(), {"nomask", 8.0f, false, "45 12"});
  fs::remove(dir / "global_8m.ieee");
  const ProgramResult r = run_in(RARERED_EXE, dir.path());
  EXPECT_EQ(r.status, 1);
  const auto lines = r.log_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), " !!!!!!!!!trouble opening the seamask data!!!!!!");
  EXPECT_EQ(r.err.rfind(lines.back() + "\n", 0), 0u) << r.err;
  EXPECT_FALSE(fs::exists(dir / "ZEFF"));
}

TEST(WholeRunFailures, TerrainFileNamedZeffEndsWithStatus127) {
  ScratchDir dir;
  make_case(dir.path(), {"zeff", 8.0f, false, "45 12"});
  // Point topo_out at "ZEFF", which is still open when the terrain file is written.
  std::string zovin = read_file(dir / "ZOVIN");
  // The searched text is 12 characters long, so p + 12 is the first character of the file name and
  // e its closing quote.
  const auto p = zovin.find("topo_out = '");
  ASSERT_NE(p, std::string::npos);
  const auto e = zovin.find('\'', p + 12);
  zovin.replace(p + 12, e - (p + 12), "ZEFF");
  std::FILE* f = std::fopen((dir / "ZOVIN").c_str(), "wb");
  std::fwrite(zovin.data(), 1, zovin.size(), f);
  std::fclose(f);
  const ProgramResult r = run_in(RARERED_EXE, dir.path());
  EXPECT_EQ(r.status, 127);
  EXPECT_NE(r.err.find("ZEFF"), std::string::npos) << r.err;
  // The first result file must still have its full size, so the failed terrain output neither
  // truncated it nor added to it.
  EXPECT_EQ(fs::file_size(dir / "ZEFF"), 16u * kIm * kJm + 32);
}

TEST(WholeRunFailures, RoughnessFileOnAFullDeviceEndsWithStatus127) {
  ScratchDir dir;
  make_case(dir.path(), {"full", 3.0f, false, "45 12"});
  fs::create_symlink("/dev/full", dir / "ZEFF");
  const ProgramResult r = run_in(RARERED_EXE, dir.path());
  EXPECT_EQ(r.status, 127);
  EXPECT_EQ(r.err,
            "rarered: input/output error while writing a record\n"
            "  file: ZEFF\n"
            "  error: record 1: No space left on device\n");
  // The log up to the failure is delivered; the terrain file is never written.
  const auto lines = r.log_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), " 2d zoeff values");
  EXPECT_FALSE(fs::exists(dir / "topo_out.bin"));
}

// Standard output on a full device. A short log meets the failure when the
// stop flushes it, a long one (past the writer's 64 KiB buffer) while the run
// goes on, which then ends at once, before its result files.
TEST(WholeRunFailures, LogOnAFullDeviceEndsWithStatus127) {
  struct Case {
    const char* what;
    const char* grid;  // make_case options; nullptr: an empty directory
    const char* report;
  };
  const Case cases[] = {
      {"the one line of a run without ZOVIN", nullptr,
       "rarered: input/output error while writing the log to standard output\n"},
      {"a 111 x 111 grid, whose log passes 64 KiB before the result files",
       "--im 111 --jm 111 --centre 45 12 --step 0.002 0.002 --seares 3 --tiles compact",
       "rarered: input/output error while writing the log\n"
       "  file: standard output\n"
       "  error: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    if (c.grid != nullptr) {
      ASSERT_EQ(make_case_in(CASEGEN_EXE, dir.path(), c.grid), 0) << c.grid;
    }
    const ProgramResult r = run_in(RARERED_EXE, dir.path(), {}, "/dev/full");
    EXPECT_EQ(r.status, 127);
    EXPECT_EQ(r.err, c.report);
    EXPECT_FALSE(fs::exists(dir / "ZEFF"));
  }
}

TEST(NarrowGrid, MaskTilesClassifyAHalfDegreeGridByTheLandFraction) {
  // 11 points at 0.025 degree: 0.5 degree wide. The data grid description of
  // the mask window is under one degree wide, and its points must still be
  // placed on their own columns.
  ScratchDir dir;
  ASSERT_EQ(make_case_in(CASEGEN_EXE, dir.path(),
                         "--im 11 --jm 11 --centre 45 12 --step 0.025 0.025 --seares 3"
                         " --tiles compact"),
            0);
  const ProgramResult r = run_in(RARERED_EXE, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("too close to the boundary"), std::string::npos);
  EXPECT_NE(r.out.find(" based this point on "), std::string::npos);

  // The land of the mask tiles lies west of a coast that runs north-north-east
  // through 45 N 12 E. Each point below has its whole block of 3 x 3 data
  // points on one side of the coast; the water points have no sea-level water
  // next to them, so the clean-up leaves them as they are. In row 7 the coast
  // passes between two neighbours: a mask shifted by one point either way
  // changes one of them.
  constexpr std::int32_t im = 11, jm = 11;
  const auto topo = records_of(dir / "topo_out.bin");
  ASSERT_EQ(topo.size(), 1u);
  ASSERT_EQ(topo[0].size(), static_cast<std::size_t>(2 * im * jm));
  auto mask = [&](std::int32_t i, std::int32_t j) {
    return topo[0][static_cast<std::size_t>(im * jm + (j - 1) * im + (i - 1))];
  };
  struct Known {
    std::int32_t i, j;
    float mask;  // 0 land, 1 water
  };
  const Known known[] = {
      {5, 5, 0.0f}, {7, 5, 1.0f}, {4, 6, 0.0f}, {7, 6, 1.0f}, {6, 7, 0.0f}, {7, 7, 1.0f},
  };
  for (const Known& p : known) EXPECT_EQ(mask(p.i, p.j), p.mask) << p.i << "," << p.j;
}

}  // namespace
}  // namespace prep::test
