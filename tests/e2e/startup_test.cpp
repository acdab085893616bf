// The program's start: configuration read, start-up report, run ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "casegen/casegen.hpp"
#include "support/program_run.hpp"

namespace prep::test {
namespace {

TEST(Startup, WithoutZovinTheLogHoldsOneLineAndTheRunStops) {
  ScratchDir dir;
  const ProgramResult r = run_in(RARERED_EXE, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, " ZOVIN namelist not found.\n");
  // The message goes to standard error too. Nothing raised a floating-point
  // flag yet: the stop notice follows it alone.
  EXPECT_EQ(r.err, " ZOVIN namelist not found.\nSTOP rarered: run ended\n");
}

// The start-up report of the ZOVIN below.
const std::vector<std::string> kReport = {
    " initializing for a model run of length:             6 hours",
    "  ",
    " ZOV grid parameters:",
    "    im   =            5  jm  =            7",
    "    imt  =            9  jmt =            4",
    "    imjm =           32",
    "  ",
    " soil levels  in zcommons             4",
    "  centered at     45.00000        12.00000    ",
    " seares in zov_commons:     8.000000    ",
};

// How a run ends that fails after the start-up report: its own message and
// the stop with status 1 (the message again, the flag warnings, then the stop
// notice on standard error), or the error end, which
// still delivers every log line written before it and writes no stop notice.
TEST(Startup, RunEndsAfterTheStartUpReport) {
  struct Case {
    const char* what;
    const char* drim;  // nullptr: no DRIM.nml
    int status;
    std::vector<std::string> log;
    std::string err;  // exact standard error; empty: an error report
  };
  std::vector<std::string> drim_message = kReport;
  drim_message.push_back(" Error reading namelist - drim");
  const Case cases[] = {
      {"no DRIM.nml", nullptr, 1, drim_message,
       " Error reading namelist - drim\nWarning: ieee_inexact is signaling\n"
       "STOP rarered: run ended\n"},
      {"DRIM.nml without its group", " &other /\n", 1, drim_message,
       " Error reading namelist - drim\nWarning: ieee_inexact is signaling\n"
       "STOP rarered: run ended\n"},
      {"a key the group does not have", " &drim_nml foo = 1 /\n", 127, kReport, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    casegen::write_text_file(dir / "ZOVIN",
                             " &model_grids im = 5, jm = 7, tph0d = 45, tlm0d = 12,\n"
                             "  ninit = 2, tboco = 6, nsoil = 4 /\n"
                             " &sfc_init seares = 8 /\n");
    if (c.drim != nullptr) casegen::write_text_file(dir / "DRIM.nml", c.drim);
    const ProgramResult r = run_in(RARERED_EXE, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.log_lines(), c.log);
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    } else {
      EXPECT_NE(r.err.find("DRIM.nml"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("line 1"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("STOP"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;
    }
  }
}

}  // namespace
}  // namespace prep::test
