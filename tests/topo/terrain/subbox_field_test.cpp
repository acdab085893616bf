#include "prep/topo/terrain/subbox_field.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "prep/topo/terrain/placement.hpp"
#include "support/log_capture.hpp"

namespace prep {
namespace {

using test::LogCapture;

void add(BoxSums& s, std::int32_t issb, std::int32_t jssb, std::int32_t k, std::int32_t n,
         float sum) {
  s.ndsb(issb, jssb, k) = n;
  s.hssb(issb, jssb, k) = sum;
}

TEST(SubboxHeightField, MeansAndFilledSubboxes) {
  // Enough boxes for a five-digit box index in the log line.
  constexpr std::int32_t kImjm = 12345;
  BoxSums sums;
  create_box_arrays(kImjm, sums);
  Array<float> glat(kImjm), glon(kImjm);

  // Box 1: 2 subpoints of total 200 in (1,1), one of 400 in (4,4).
  add(sums, 1, 1, 1, 2, 200.0f);
  add(sums, 4, 4, 1, 1, 400.0f);
  // Box 2: 4 subpoints of total 400 in (2,3).
  add(sums, 2, 3, 2, 4, 400.0f);
  // Box 3: every subbox filled, subbox n (= issb + 4*(jssb-1)) with n
  // subpoints of mean 10*n.
  for (std::int32_t jssb = 1; jssb <= 4; ++jssb) {
    for (std::int32_t issb = 1; issb <= 4; ++issb) {
      const std::int32_t n = issb + 4 * (jssb - 1);
      add(sums, issb, jssb, 3, n, static_cast<float>(10 * n * n));
    }
  }
  // Boxes 4 to 12344: one subpoint of height 5 in (1,1). Box 12345: none.
  for (std::int32_t k = 4; k < kImjm; ++k) add(sums, 1, 1, k, 1, 5.0f);
  glat(kImjm) = -23.46f;
  glon(kImjm) = -46.62f;

  LogCapture log;
  subbox_height_field(sums, glat, glon);

  const auto subbox = [&](std::int32_t k, std::int32_t issb, std::int32_t jssb) {
    return sums.hssb(issb, jssb, k);
  };
  for (std::int32_t jssb = 1; jssb <= 4; ++jssb) {
    for (std::int32_t issb = 1; issb <= 4; ++issb) {
      const std::int32_t n = issb + 4 * (jssb - 1);
      // Box 1: the mean of all three subpoints, 600 / 3, not the mean of the
      // two subbox means.
      const float box1 = n == 1 ? 100.0f : n == 16 ? 400.0f : 200.0f;
      EXPECT_EQ(subbox(1, issb, jssb), box1) << issb << "," << jssb;
      EXPECT_EQ(subbox(2, issb, jssb), 100.0f) << issb << "," << jssb;
      EXPECT_EQ(subbox(3, issb, jssb), static_cast<float>(10 * n)) << issb << "," << jssb;
      EXPECT_EQ(subbox(4, issb, jssb), 5.0f) << issb << "," << jssb;
      EXPECT_EQ(subbox(kImjm, issb, jssb), 0.0f) << issb << "," << jssb;
    }
  }
  EXPECT_EQ(sums.ndsb(1, 1, 1), 2);  // the counts stay

  const std::vector<std::string> expected = {
      " We have problems, no heights in k   12345 -23.5 -46.6",
      " empty subboxes have been filled",
  };
  EXPECT_EQ(log.lines(), expected);
  EXPECT_TRUE(glat.empty());
  EXPECT_TRUE(glon.empty());
}

// Past 2^24 the box sum rounds, so its bits depend on what is added in which
// order: the subbox sums themselves, in the order (1,1), (2,1), ..., (4,4).
// Here 1 + 1 comes before 2^24 and the sum is 2^24 + 2, so the box mean is
// 29641.7285; adding 2^24 first (subboxes taken column by column), or the
// subbox means times their counts, gives 29641.7246.
TEST(SubboxHeightField, BoxSumTakesTheSubboxSumsInSubboxOrder) {
  BoxSums sums;
  create_box_arrays(1, sums);
  add(sums, 2, 1, 1, 1, 1.0f);
  add(sums, 3, 1, 1, 1, 1.0f);
  add(sums, 1, 2, 1, 564, 16777216.0f);
  Array<float> glat(1), glon(1);
  LogCapture log;
  subbox_height_field(sums, glat, glon);
  EXPECT_EQ(sums.hssb(2, 1, 1), 1.0f);
  EXPECT_EQ(sums.hssb(1, 2, 1), 16777216.0f / 564.0f);
  EXPECT_EQ(sums.hssb(1, 1, 1), 29641.7285f);
  EXPECT_EQ(sums.hssb(4, 4, 1), 29641.7285f);
}

TEST(SubboxHeightField, ClosingLineWhenNoBoxIsEmpty) {
  BoxSums sums;
  create_box_arrays(1, sums);
  add(sums, 2, 2, 1, 1, 8.0f);
  Array<float> glat(1), glon(1);
  LogCapture log;
  subbox_height_field(sums, glat, glon);
  EXPECT_EQ(log.lines(), std::vector<std::string>{" empty subboxes have been filled"});
  EXPECT_EQ(sums.hssb(1, 1, 1), 8.0f);
}

}  // namespace
}  // namespace prep
