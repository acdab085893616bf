// The program's start: configuration read, start-up report, run ends.
#include <gtest/gtest.h>

#include "casegen/casegen.hpp"
#include "support/program_run.hpp"

namespace prep::test {
namespace {

TEST(Startup, WithoutZovinTheLogHoldsOneLineAndTheRunStops) {
  ScratchDir dir;
  const ProgramResult r = run_in(RARERED_EXE, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, " ZOVIN namelist not found.\n");
  EXPECT_NE(r.err.find("STOP"), std::string::npos);
}

}  // namespace
}  // namespace prep::test
