// Grids the program cannot run are refused right after the start-up report;
// a grid that it accepts but whose arrays do not fit ends with the memory
// error end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "casegen/casegen.hpp"
#include "support/program_run.hpp"

namespace prep::test {
namespace {

namespace fs = std::filesystem;

// ZOVIN with a 0.02 degree grid at 45 N 12 E; `items` end the group
// model_grids and give im and jm.
void write_zovin(const fs::path& dir, const std::string& items) {
  const std::string zovin =
      " &model_grids\n  tlm0d = 12, tph0d = 45, dlmd = 0.02, dphd = 0.02,\n  " + items +
      "\n /\n"
      " &sfc_init topo_in = 'tiles/', topo_out = 'topo_out.bin',\n"
      "  seares = 8, fraclk = 0.5 /\n";
  casegen::write_text_file(dir / "ZOVIN", zovin);
  casegen::write_text_file(dir / "DRIM.nml", casegen::drim_text());
}

// Whether standard error holds `first` and then only the stop's lines: flag
// warnings and the stop notice (a sanitizer report would stand between).
bool stop_lines_after(const std::string& err, const std::string& first) {
  const std::vector<std::string> lines = split_lines(err);
  if (lines.size() < 2 || lines.front() != first) return false;
  if (lines.back() != "STOP rarered: run ended") return false;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind("Warning: ieee_", 0) != 0) return false;
  }
  return true;
}

TEST(RefusedGrids, EachEndsAfterTheStartUpReportWithItsLineAndStatus1) {
  struct Case {
    const char* what;
    const char* items;
    const char* line;  // after "grid not usable: "
  };
  const Case cases[] = {
      {"a stray / before im", "jm = 11 / im = 11", "im = 0 (needs 1 or more)"},
      {"&end before jm", "im = 11 &end\n  jm = 11", "jm = 0 (needs 1 or more)"},
      {"jm forgotten", "im = 11", "jm = 0 (needs 1 or more)"},
      {"im negative", "im = -11, jm = 11", "im = -11 (needs 1 or more)"},
      {"60000 x 40000", "im = 60000, jm = 40000",
       "im * jm = 2400000000 (needs 268435454 or less, the terrain file's record limit)"},
      {"100000 x 100000", "im = 100000, jm = 100000",
       "im * jm = 10000000000 (needs 268435454 or less, the terrain file's record limit)"},
      {"dlmd negative", "im = 11, jm = 11, dlmd = -1", "dlmd = -1 (needs a finite number above 0)"},
      {"dlmd 0", "im = 11, jm = 11, dlmd = 0", "dlmd = 0 (needs a finite number above 0)"},
      {"dphd 0", "im = 11, jm = 11, dphd = 0", "dphd = 0 (needs a finite number above 0)"},
      {"tph0d 90", "im = 11, jm = 11, tph0d = 90",
       "tph0d = 90 (needs a finite number above -90 and below 90)"},
      {"tph0d 1000", "im = 11, jm = 11, tph0d = 1000",
       "tph0d = 1000 (needs a finite number above -90 and below 90)"},
      {"tlm0d 400", "im = 11, jm = 11, tlm0d = 400",
       "tlm0d = 400 (needs a finite number from -360 to 360)"},
      {"dlmd 1e30", "im = 11, jm = 11, dlmd = 1e30",
       "wbd = -1e+31 (needs -180 or more, so that the rotated longitudes span at most 360 "
       "degrees)"},
      {"rows longer than the sphere", "im = 10000, jm = 11",
       "wbd = -199.98 (needs -180 or more, so that the rotated longitudes span at most 360 "
       "degrees)"},
      {"rows reaching the pole", "im = 11, jm = 10000",
       "sbd = -99.99 (needs a number above -90, so that the rotated latitudes reach no pole)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_zovin(dir.path(), c.items);
    // Result files of an earlier run stay as they are.
    casegen::write_text_file(dir / "ZEFF", "earlier");
    casegen::write_text_file(dir / "topo_out.bin", "earlier");

    const auto start = std::chrono::steady_clock::now();
    const ProgramResult r = run_in(RARERED_EXE, dir.path(), {.seconds = 10});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(r.status, 1) << r.err;
    const std::string line = std::string(" grid not usable: ") + c.line;
    const std::vector<std::string> lines = r.log_lines();
    ASSERT_EQ(lines.size(), 11u) << r.out;  // the start-up report once, then the line
    EXPECT_EQ(lines[2], " ZOV grid parameters:");
    EXPECT_EQ(lines.back(), line);
    EXPECT_TRUE(stop_lines_after(r.err, line)) << r.err;
    EXPECT_EQ(read_file(dir / "ZEFF"), "earlier");
    EXPECT_EQ(read_file(dir / "topo_out.bin"), "earlier");
    EXPECT_LT(took.count(), 1.0);
  }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RARERED_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define RARERED_TEST_ASAN 1
#endif

// A grid of 268410881 H points, just below the size limit, in 256 MiB of
// address space: the first grid-sized array (4 bytes per H point) cannot be
// had, and the run ends with the memory error end at once.
TEST(MemoryLimit, AnAcceptedGridWhoseArraysDoNotFitEndsWithTheMemoryErrorEnd) {
#ifdef RARERED_TEST_ASAN
  // AddressSanitizer reserves terabytes of shadow memory at start-up, so the
  // program cannot start under an address-space limit.
  GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#endif
  constexpr std::int64_t kIm = 16384, kJm = 16383;
  ScratchDir dir;
  write_zovin(dir.path(), "im = 16384, jm = 16383, dlmd = 0.001, dphd = 0.001");
  const ProgramResult r =
      run_in(RARERED_EXE, dir.path(), {.seconds = 10, .address_space_kib = 256 * 1024});
  EXPECT_EQ(r.status, 127) << r.err;
  const std::int64_t bytes = 4 * (kIm * kJm - kJm / 2);
  EXPECT_EQ(r.err, "rarered: memory request of " + std::to_string(bytes) + " bytes failed\n");
  EXPECT_EQ(r.out.find("grid not usable"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "ZEFF"));
  EXPECT_FALSE(fs::exists(dir / "topo_out.bin"));
}

}  // namespace
}  // namespace prep::test
