// Rows of a tile in the common form (one line per row, blanks between
// values), which the reader takes a whole line at a time, and lines just
// outside that form, which it reads value by value: both give every value.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "prep/topo/terrain/tiles.hpp"
#include "prep/util/run_end.hpp"
#include "topo/terrain/tile_text.hpp"

namespace {

using prep::test::read_text;

// How a row's line is written.
struct RowForm {
  const char* what;
  // The text of value v at column i (the row's line gets a blank between
  // values and a line feed at its end unless `line` says otherwise).
  std::string (*value)(int v, int i);
  // The line of a row from its values' texts.
  std::string (*line)(const std::vector<std::string>& values);
};

std::string plain(int v, int) {
  return std::to_string(v);
}
std::string blanks(const std::vector<std::string>& values) {
  std::string s;
  for (std::size_t i = 0; i < values.size(); ++i) s += (i == 0 ? "" : " ") + values[i];
  return s + "\n";
}

const RowForm kForms[] = {
    {"common form", plain, blanks},
    {"leading zeros and minus zero",
     [](int v, int i) {
       if (v == 0) return std::string(i % 2 == 0 ? "-0" : "0000");
       if (v > 0 && v < 100) return "00" + std::to_string(v);
       return std::to_string(v);
     },
     blanks},
    {"several blanks, blanks at both ends of the line", plain,
     [](const std::vector<std::string>& values) {
       std::string s = "  ";
       for (std::size_t i = 0; i < values.size(); ++i) s += values[i] + (i % 3 == 0 ? "   " : " ");
       return s + " \n";
     }},
    {"more values on the line than the row takes", plain,
     [](const std::vector<std::string>& values) {
       return blanks(values).substr(0, blanks(values).size() - 1) + " 17 -4 x9 tail\n";
     }},
    {"a value of five digits in the line",
     [](int v, int i) { return i == 300 ? std::to_string(v + 65536) : std::to_string(v); }, blanks},
    {"a row over two lines", plain,
     [](const std::vector<std::string>& values) {
       std::string s;
       for (std::size_t i = 0; i < values.size(); ++i) {
         s += values[i] + (i + 1 == values.size() / 2 ? "\n" : " ");
       }
       s.back() = '\n';
       return s;
     }},
};

TEST(TileRows, EveryValueOfLongRowsInAndAroundTheCommonForm) {
  constexpr int kCols = 6001, kRows = 40;
  std::mt19937 gen(4);
  std::uniform_int_distribution<int> height(-9999, 9999);
  for (const RowForm& form : kForms) {
    std::string text = "h1\nh2\nh3\nh4\nh5\nh6\n";
    std::vector<std::int16_t> want;
    for (int r = 0; r < kRows; ++r) {
      std::vector<std::string> values;
      for (int i = 0; i < kCols; ++i) {
        // Short values too: a tenth of them below 10 in magnitude.
        const int v = i % 10 == 0 ? height(gen) % 10 : height(gen);
        values.push_back(form.value(v, i));
        want.push_back(static_cast<std::int16_t>(
            i == 300 && form.value == kForms[4].value ? static_cast<std::int16_t>(v + 65536) : v));
      }
      text += form.line(values);
    }
    ASSERT_GT(text.size(), std::size_t{1} << 20) << form.what;  // crosses a block boundary
    try {
      EXPECT_EQ(read_text(text, kCols, kRows), want) << form.what;
    } catch (const prep::RunEnd& e) {
      ADD_FAILURE() << form.what << ": " << e.report;
    }
  }
}

// A fault in a line of the common form is still found and placed.
TEST(TileRows, AFaultInALongLineNamesItsRowAndLine) {
  std::string text = "h1\nh2\nh3\nh4\nh5\nh6\n";
  std::string row;
  for (int i = 0; i < 3000; ++i) row += std::to_string(i % 2000 - 1000) + " ";
  text += row + "\n" + row + "\n";
  std::string bad = row;
  bad.replace(4000, 1, "#");
  text += bad + "\n" + row + "\n";
  try {
    read_text(text, 3000, 4);
    ADD_FAILURE() << "the read did not end the run";
  } catch (const prep::RunEnd& e) {
    EXPECT_NE(e.report.find("row 3 (line 9)"), std::string::npos) << e.report;
  }
}

}  // namespace
