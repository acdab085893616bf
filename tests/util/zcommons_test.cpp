/*
 * Each test writes namelist files into a scratch directory, runs zov_commons there, and checks
 * what it leaves behind: values in the shared records, lines in the log, or a thrown RunEnd. The
 * inputs are ZOVIN, which carries the groups model_grids and sfc_init, and DRIM.nml, which carries
 * drim_nml. The records are global, so they are reset around each test, and again inside the loops
 * that run several cases. A log capture has to exist before the run whose lines it checks.
 */
#include "prep/util/zcommons.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "casegen/casegen.hpp"
#include "prep/util/run_end.hpp"
#include "support/log_capture.hpp"
#include "support/working_dir.hpp"

namespace prep {
namespace {

using test::InScratchDir;
using test::LogCapture;

// Runs zov_commons in the current directory; returns the exit status of the
// run end it took, or -1 when it returned.
int run_zov_commons() {
  // A RunEnd is the way a run stops early, so -1 here means that zov_commons came back normally.
  // Tests that also need the report text catch the exception themselves.
  try {
    zov_commons();
  } catch (const RunEnd& e) {
    return e.status;
  }
  return -1;
}

class ZovCommons : public testing::Test {
 protected:
  // The reset before the test removes whatever earlier code left in the records, and the one after
  // it keeps this test's values from reaching the next.
  void SetUp() override { reset_shared_records(); }
  void TearDown() override { reset_shared_records(); }

  void write(const char* name, const std::string& text) {
    casegen::write_text_file(dir_.path() / name, text);
  }
  void write_case(const casegen::Settings& s) { casegen::write_configuration(dir_.path(), s); }

  // Google Test builds a new fixture object for each test, so no test sees the files of another.
  // The write helpers use its path, while zov_commons looks in the current directory.
  InScratchDir dir_;
};

TEST_F(ZovCommons, StartUpReportLines) {
  casegen::Settings s;
  s.grid.im = 181;
  s.grid.jm = 371;
  s.grid.tph0d = 45.0f;
  s.grid.tlm0d = -12.5f;
  s.ninit = 4;
  s.tboco = 2.5f;
  s.nsoil = 4;
  s.seares = 8.0f;
  write_case(s);
  LogCapture log;
  EXPECT_EQ(run_zov_commons(), -1);
  // The run length comes from (ninit - 1) * tboco, cut to whole hours: 3 * 2.5 = 7.5 gives 7. The
  // spacing inside the strings is part of the check.
  const std::vector<std::string> want = {
      " initializing for a model run of length:             7 hours",
      "  ",
      " ZOV grid parameters:",
      "    im   =          181  jm  =          371",
      "    imt  =          361  jmt =          186",
      "    imjm =        66966",
      "  ",
      " soil levels  in zcommons             4",
      "  centered at     45.00000       -12.50000    ",
      " seares in zov_commons:     8.000000    ",
  };
  EXPECT_EQ(log.lines(), want);
  // The width adds up as a 10-character label, a 13-character number, a 7-character label and
  // another 13-character number.
  EXPECT_EQ(log.lines()[3].size(), 43u);
  EXPECT_EQ(grid_const.imjm, 66966);
  EXPECT_EQ(drim_nml.drim, 0.5f);
  EXPECT_TRUE(drim_nml.ldrim);
}

TEST_F(ZovCommons, DerivedConstants) {
  struct Case {
    std::int32_t ninit;
    float tboco;
    std::int32_t im, jm;
    std::int32_t nhour, imt, jmt, imjm;
  };
  // The expected values follow imt = 2*im - 1, jmt = jm/2 + 1 and imjm = im*jm - jm/2 with integer
  // division. For 181 x 371 that is 361, 186 and 67151 - 185 = 66966. The third row has ninit = 0,
  // which makes the run length negative: -1 * 6 = -6.
  const Case cases[] = {
      {4, 2.5f, 181, 371, 7, 361, 186, 66966},
      {1, 6.0f, 31, 31, 0, 61, 16, 946},
      {0, 6.0f, 10, 4, -6, 19, 3, 38},  // an even jm: imjm = 4*im - 2
  };
  for (const Case& c : cases) {
    // SetUp runs once for the whole test, so every case after the first needs its own reset.
    reset_shared_records();
    casegen::Settings s;
    s.ninit = c.ninit;
    s.tboco = c.tboco;
    s.grid.im = c.im;
    s.grid.jm = c.jm;
    write_case(s);
    LogCapture log;
    ASSERT_EQ(run_zov_commons(), -1);
    EXPECT_EQ(model_grids.nhour, c.nhour);
    EXPECT_EQ(grid_const.imt, c.imt);
    EXPECT_EQ(grid_const.jmt, c.jmt);
    EXPECT_EQ(grid_const.imjm, c.imjm);
    EXPECT_EQ(grid_const.im1, c.im - 1);
    EXPECT_EQ(grid_const.jm2, c.jm - 2);
    // The comparison is exact, so the expected value must be computed with the same float
    // operations in the same order as the record's. With jm = 4 the southern bound is -1.5 * dphd,
    // so the half step must not be lost to integer division.
    EXPECT_EQ(model_grids.wbd, -(static_cast<float>(c.im - 1) * model_grids.dlmd));
    EXPECT_EQ(model_grids.sbd, (static_cast<float>(c.jm - 1) / -2.0f) * model_grids.dphd);
  }
}

TEST_F(ZovCommons, CentreLatitudeZeroGivesExactCosineAndSine) {
  casegen::Settings s;
  s.grid.tph0d = 0.0f;
  write_case(s);
  LogCapture log;
  ASSERT_EQ(run_zov_commons(), -1);
  // Equality without a tolerance is intended: an angle of zero has cosine 1 and sine 0 with no
  // rounding.
  EXPECT_EQ(grid_const.ctph0, 1.0f);
  EXPECT_EQ(grid_const.stph0, 0.0f);
}

TEST_F(ZovCommons, KeysLeftOutKeepZero) {
  // Only im, jm and seares are given, and the drim_nml group is present but empty. An empty group
  // is accepted, whereas an absent one ends the run.
  write("ZOVIN", " &model_grids im = 5, jm = 7 /\n &sfc_init seares = 2 /\n");
  write("DRIM.nml", " &drim_nml /\n");
  LogCapture log;
  ASSERT_EQ(run_zov_commons(), -1);
  EXPECT_EQ(model_grids.dlmd, 0.0f);
  EXPECT_EQ(model_grids.ninit, 0);
  // An omitted text keeps its zero bytes from the reset and is not padded with blanks. ASSERT
  // stops at the first byte that differs instead of reporting each one.
  for (char c : surface.topo_out.c) ASSERT_EQ(c, '\0');
  EXPECT_TRUE(model_grids.init_in.empty());
  EXPECT_EQ(surface.seares, 2.0f);
}

TEST_F(ZovCommons, MissingFilesAndGroupsStopWithTheirMessage) {
  struct Case {
    const char* what;
    const char* zovin;  // nullptr: no file
    const char* drim;
    std::vector<std::string> tail;  // the last lines of the log
    std::size_t lines;              // number of log lines
  };
  // One log line means the run stopped while reading ZOVIN, before the start-up report. The
  // DRIM.nml cases expect 11: the ten report lines and then the message. A model_grids group that
  // lacks its closing slash counts as not found, not as malformed.
  const Case cases[] = {
      {"no ZOVIN", nullptr, " &drim_nml /\n", {" ZOVIN namelist not found."}, 1},
      {"sfc_init before model_grids",
       " &sfc_init seares = 2 /\n &model_grids im = 5, jm = 7 /\n",
       " &drim_nml /\n",
       {" Error reading namelist - surface"},
       1},
      {"no model_grids",
       " &sfc_init seares = 2 /\n",
       " &drim_nml /\n",
       {" Error reading namelist - model_grids"},
       1},
      {"model_grids without end",
       " &model_grids im = 5, jm = 7\n",
       " &drim_nml /\n",
       {" Error reading namelist - model_grids"},
       1},
      {"no DRIM.nml",
       " &model_grids im = 5, jm = 7 /\n &sfc_init /\n",
       nullptr,
       {" Error reading namelist - drim"},
       11},
      {"DRIM.nml without the group",
       " &model_grids im = 5, jm = 7 /\n &sfc_init /\n",
       " &other /\n",
       {" Error reading namelist - drim"},
       11},
  };
  for (const Case& c : cases) {
    reset_shared_records();
    // The directory is shared by all cases, so a file from the previous case would hide a missing
    // one. Removing a file that does not exist is not an error.
    std::filesystem::remove(dir_.path() / "ZOVIN");
    std::filesystem::remove(dir_.path() / "DRIM.nml");
    if (c.zovin != nullptr) write("ZOVIN", c.zovin);
    if (c.drim != nullptr) write("DRIM.nml", c.drim);
    LogCapture log;
    // The status starts at -1, so a run that returns normally fails the status check below.
    RunEnd end{-1, {}};
    try {
      zov_commons();
    } catch (const RunEnd& e) {
      end = e;
    }
    EXPECT_EQ(end.status, kExitFailure) << c.what;
    const auto lines = log.lines();
    // This has to be an ASSERT: the next check calls back(), which is undefined on an empty
    // vector.
    ASSERT_EQ(lines.size(), c.lines) << c.what;
    EXPECT_EQ(lines.back(), c.tail.back()) << c.what;
    // The message line also goes to standard error.
    EXPECT_EQ(end.report, c.tail.back() + "\n") << c.what;
  }
}

TEST_F(ZovCommons, SfcInitBeforeModelGridsStillReadsModelGrids) {
  // Groups are searched forward only. The sfc_init at the top is passed over on the way to
  // model_grids, and none follows it, so the run ends. No DRIM.nml is needed because the run never
  // gets that far.
  write("ZOVIN", " &sfc_init seares = 2 /\n &model_grids im = 5, jm = 7 /\n");
  LogCapture log;
  EXPECT_EQ(run_zov_commons(), kExitFailure);
  // The grid is already stored when the run ends, while the seares of the skipped group has left
  // no trace.
  EXPECT_EQ(grid_const.im, 5);
  EXPECT_EQ(surface.seares, 0.0f);
}

TEST_F(ZovCommons, TheFirstOfTwoModelGridsIsReadAndSfcInitFollowsIt) {
  write("ZOVIN",
        " &model_grids im = 5, jm = 7 /\n &sfc_init seares = 4 /\n"
        " &model_grids im = 9, jm = 9 /\n &sfc_init seares = 8 /\n");
  write("DRIM.nml", " &drim_nml /\n");
  LogCapture log;
  ASSERT_EQ(run_zov_commons(), -1);
  EXPECT_EQ(grid_const.im, 5);
  EXPECT_EQ(surface.seares, 4.0f);
}

TEST_F(ZovCommons, MalformedItemsEndWithStatus127AndNoLogLine) {
  const char* bad[] = {
      " &model_grids im = 5, jm = 7, foo = 1 /\n &sfc_init /\n",  // unknown key
      " &model_grids im = 5x /\n &sfc_init /\n",                  // malformed number
      " &model_grids im = 'five' /\n &sfc_init /\n",              // text for a number
      " &model_grids im = 5, 6 /\n &sfc_init /\n",                // too many values
      " &model_grids init_in(100001) = 'a' /\n &sfc_init /\n",    // subscript out of range
      " &model_grids im = 5 # /\n &sfc_init /\n",                 // stray character
  };
  for (const char* zovin : bad) {
    reset_shared_records();
    write("ZOVIN", zovin);
    write("DRIM.nml", " &drim_nml /\n");
    LogCapture log;
    try {
      zov_commons();
      ADD_FAILURE() << "no run end for " << zovin;
    } catch (const RunEnd& e) {
      EXPECT_EQ(e.status, 127) << zovin;
      EXPECT_NE(e.report.find("ZOVIN"), std::string::npos) << e.report;
      EXPECT_NE(e.report.find("line 1"), std::string::npos) << e.report;
    }
    EXPECT_EQ(log.text(), "") << zovin;
  }
}

}  // namespace
}  // namespace prep
