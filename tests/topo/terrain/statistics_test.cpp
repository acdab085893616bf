/*
 * Checks the category per box, the three histograms and the log table that source_statistics
 * derives from hand-set counts. Both tests get their arrays from create_box_arrays, rely on counts
 * left unset being zero, and start the LogCapture before the call so that its lines are caught. No
 * height sums are set, so the expectations rest on counts alone.
 */
#include "prep/topo/terrain/statistics.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prep/topo/terrain/placement.hpp"
#include "support/log_capture.hpp"

namespace prep {
namespace {

using test::LogCapture;

// Box 1 received nothing; box 2 has quadrant counts 100, 101, 0, 5 and
// subbox counts 100, 250 and 3; box 3 one subpoint.
BoxSums three_boxes() {
  BoxSums s;
  create_box_arrays(3, s);
  // The box is the first subscript of ndb but the last of ndsb. Counts 100 and 101 fall on either
  // side of the last bin's edge.
  s.ndb(2, 1) = 100;
  s.ndb(2, 2) = 101;
  s.ndb(2, 4) = 5;
  s.ndsb(1, 1, 2) = 100;
  s.ndsb(2, 1, 2) = 250;
  s.ndsb(4, 4, 2) = 3;
  s.ndb(3, 1) = 1;
  s.ndsb(3, 2, 3) = 1;
  return s;
}

TEST(SourceStatistics, DataCategoryAndHistograms) {
  const BoxSums sums = three_boxes();
  Array<std::int32_t> isorc;
  SourceHistograms hist;
  LogCapture log;
  source_statistics(sums, 3, isorc, hist);

  ASSERT_EQ(isorc.size(), 3u);
  EXPECT_EQ(isorc(1), 0);
  EXPECT_EQ(isorc(2), 2);
  // A single subpoint gives the same category as the hundreds in box 2.
  EXPECT_EQ(isorc(3), 2);

  // Bin b holds the count b-1; bin 102 every count above 100.
  struct Bin {
    std::int32_t b, nsdb, nspb, nssdb;
  };
  // Bin 1 of nsdb: 4 empty quadrants in box 1, 1 in box 2 and 3 in box 3 make 8. Of 48 subboxes 4
  // are filled, leaving 44 for nssdb.
  const Bin bins[] = {{1, 8, 12, 44}, {2, 1, 0, 1},   {4, 0, 0, 1},  {6, 1, 0, 0},
                      {7, 0, 0, 0},   {101, 1, 0, 1}, {102, 1, 0, 1}};
  ASSERT_EQ(hist.nsdb.size(), 102u);
  ASSERT_EQ(hist.nspb.size(), 102u);
  ASSERT_EQ(hist.nssdb.size(), 102u);
  for (const Bin& b : bins) {
    EXPECT_EQ(hist.nsdb(b.b), b.nsdb) << "bin " << b.b;
    EXPECT_EQ(hist.nspb(b.b), b.nspb) << "bin " << b.b;
    EXPECT_EQ(hist.nssdb(b.b), b.nssdb) << "bin " << b.b;
  }

  const std::vector<std::string> lines = log.lines();
  // 17 subbox lines, 102 bin lines, 2 totals and 3 blanks; a mismatch stops the test before lines
  // is indexed.
  ASSERT_EQ(lines.size(), 124u);
  struct Line {
    std::size_t at;
    std::string text;
  };
  // The line for n points is at 20 + n, up to n = 100.
  const Line expected[] = {
      {0, " "},
      {1, " boxes with       0 subboxes filled:         3"},
      {2, " boxes with       1 subboxes filled:         0"},
      {17, " boxes with      16 subboxes filled:         0"},
      {18, "                        total boxes:         3"},
      {19, " "},
      {20, " topo,land,subboxes with    0 points:       8      12      44"},
      {21, " topo,land,subboxes with    1 points:       1       0       1"},
      {25, " topo,land,subboxes with    5 points:       1       0       0"},
      {120, " topo,land,subboxes with  100 points:       1       0       1"},
      {121, " topo,land,subboxes with >100 points:       1       0       1"},
      {122, " topo,land,subboxes           totals:      12      12      48"},
      {123, " "},
  };
  for (const Line& l : expected) EXPECT_EQ(lines[l.at], l.text) << "line " << l.at;
}

TEST(SourceStatistics, BoxWithoutSubpoints) {
  BoxSums sums;
  create_box_arrays(1, sums);
  Array<std::int32_t> isorc;
  SourceHistograms hist;
  LogCapture log;
  source_statistics(sums, 1, isorc, hist);
  EXPECT_EQ(isorc(1), 0);
  EXPECT_EQ(hist.nsdb(1), 4);
  EXPECT_EQ(hist.nspb(1), 4);
  EXPECT_EQ(hist.nssdb(1), 16);
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 124u);
  EXPECT_EQ(lines[1], " boxes with       0 subboxes filled:         1");
  EXPECT_EQ(lines[18], "                        total boxes:         1");
  EXPECT_EQ(lines[122], " topo,land,subboxes           totals:       4       4      16");
}

}  // namespace
}  // namespace prep
