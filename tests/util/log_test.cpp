/*
 * Checks, character by character, the text that the logging functions produce. log_print chooses
 * field widths and line breaks by itself, while log_write and format_layout follow a layout
 * string. Where a test looks at logged output, it sets up a LogCapture before the writing call and
 * reads its text or lines afterwards; the format_ functions are compared by their return value and
 * need no capture. Expected strings are exact, so blanks at either end of a field count.
 */
#include "prep/util/log.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "prep/util/text.hpp"
#include "support/log_capture.hpp"

namespace prep {
namespace {

using test::LogCapture;

// Gives a case one exact float pattern: 0x3dcccccc is the float next below 0.1f, which is
// 0x3dcccccd, and the two print in different forms.
float from_bits(std::uint32_t b) {
  return std::bit_cast<float>(b);
}

// ---------------------------------------------------------------------------
// Free-form lines

TEST(FreeForm, FieldWidthsAndJoining) {
  struct Case {
    const char* what;
    std::vector<LogItem> items;
    std::string line;
  };
  // A line opens with one blank. An integer takes 12 columns and a logical two, with a separator
  // blank between neighbours unless both are texts. So "imjm= " and 66966 give the opening blank,
  // six text characters, the separator, then seven blanks and five digits.
  const Case cases[] = {
      {"empty print", {}, " "},
      {"one blank", {" "}, "  "},
      {"two texts join", {"ab", "cd"}, " abcd"},
      {"integer then text", {5, "x"}, "            5 x"},
      {"text then logical", {"sigma= ", true}, " sigma=   T"},
      {"false", {false}, "  F"},
      {"empty text", {""}, " "},
      {"negative integer", {-42}, "          -42"},
      {"text, integer, text", {"imjm= ", 66966, "x"}, " imjm=         66966 x"},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case lets text() be compared with that case's line alone.
    LogCapture log;
    log_print(std::span<const LogItem>(c.items));
    EXPECT_EQ(log.text(), c.line + "\n") << c.what;
  }
}

TEST(FreeForm, SevenIntegersWrapAfterTheSeparator) {
  LogCapture log;
  log_print({1, 2, 3, 4, 5, 6, 7});
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  // The opening blank and six pairs of 12-column field and separator make 1 + 6 x 13 = 79, so the
  // sixth separator still fits and the seventh integer wraps.
  EXPECT_EQ(lines[0].size(), 79u);
  EXPECT_EQ(lines[0].back(), ' ');
  // The sixth pair starts at 1 + 5 x 13 = 66.
  EXPECT_EQ(lines[0].substr(66), "           6 ");
  EXPECT_EQ(lines[1], "            7");
}

TEST(FreeForm, SeparatorPastTheLimitStartsLineWithTwoBlanks) {
  // A text of 65 characters and an integer fill the line to exactly 79: the
  // separator before the next value would make 80.
  LogCapture log;
  const std::string label(65, 'a');
  log_print({label, 7, 8});
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], " " + label + "            7");
  EXPECT_EQ(lines[0].size(), 79u);
  // Two blanks come first, the opening one and the separator that did not fit above; the 12-column
  // field of 8 follows.
  EXPECT_EQ(lines[1], "  " + std::string(11, ' ') + "8");
}

TEST(FreeForm, LongTextStandsOnALineOfItsOwn) {
  LogCapture log;
  Text<256> path;
  path.assign("tiles/srtm_39_04.asc");
  log_print({"Lendo arquivo:", path});
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], " Lendo arquivo:");
  // The text goes out at its full declared length, one opening blank plus 256 characters. It is
  // not split, although it passes the 79 columns at which other lines break.
  EXPECT_EQ(lines[1].size(), 257u);
  EXPECT_EQ(lines[1].substr(0, 21), " tiles/srtm_39_04.asc");
}

TEST(FreeForm, ValueMovedToANewLineLeavesTheSeparatorBehind) {
  LogCapture log;
  log_print({std::string(70, 'b'), 1.5f});
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  // Blank, 70 letters and separator fill 72 columns, so the 15-column real no longer fits. The
  // separator had already been written and stays at the end of this line.
  EXPECT_EQ(lines[0], " " + std::string(70, 'b') + " ");
  EXPECT_EQ(lines[1], "    1.500000    ");
}

TEST(FreeForm, Reals) {
  struct Case {
    float x;
    const char* field;
  };
  // A field has 15 columns. Zero and sizes from 0.1 up to below 1.0E+07 use fixed point with seven
  // digits and four blanks where an exponent would stand; the others show eight digits and an
  // exponent. The neighbours 9999999 and 1.0e7 pin the upper switch, 0.1 and the float below it
  // the lower one.
  const Case cases[] = {
      {57.29578f, "   57.29578    "},
      {-57.29578f, "  -57.29578    "},
      {0.5f, "  0.5000000    "},
      {0.0f, "   0.000000    "},
      {-0.0f, "  -0.000000    "},
      {1234567.0f, "   1234567.    "},
      {0.1f, "  0.1000000    "},
      {from_bits(0x3dccccccu), "  9.9999994E-02"},  // 0.099999994, just below 0.1
      {1.0e7f, "  1.0000000E+07"},
      {9999999.0f, "   9999999.    "},
      {1.0e-5f, "  9.9999997E-06"},
      {12345678.0f, "  1.2345678E+07"},
      {-12345678.0f, " -1.2345678E+07"},
      {0.99999994f, "  0.9999999    "},  // the float below 1 keeps seven nines
      {45.0f, "   45.00000    "},
      {-170.0f, "  -170.0000    "},
      {0.017453292f, "  1.7453292E-02"},
      {3.0e38f, "  3.0000000E+38"},
      {1.0e-30f, "  1.0000000E-30"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_free_real(c.x), c.field) << c.x;
    LogCapture log;
    log_print({c.x});
    EXPECT_EQ(log.text(), std::string(" ") + c.field + "\n");
  }
}

TEST(FreeForm, RealsRoundHalfAwayFromZeroOnTheExactValue) {
  struct Case {
    float x;
    const char* field;
    const char* why;
  };
  // Rounding must start from the float's binary value. Fixed point keeps seven digits, so
  // 4.49999952... becomes 4.500000; the exponent form keeps eight, so 2.44140625 ends in a tie and
  // goes up to 2.4414063.
  const Case cases[] = {
      {0.125f, "  0.1250000    ", "exact in fewer digits than it is written with"},
      {1.0000002f, "   1.000000    ", "1.00000023841..., below the tie at the seventh digit"},
      {8388609.0f, "   8388609.    ", "2^23 + 1: seven digits hold it exactly"},
      {0.15f, "  0.1500000    ", "0.15000000596..., the float nearest 0.15"},
      {4.4999995f, "   4.500000    ", "4.49999952316..., above the tie at the seventh digit"},
      // Exact ties, the last digit kept even and odd: half to even (or
      // truncation) writes 1234566. and 2.4414062E-04, half to odd 1234567.
      // and 7.3242187E-04.
      {1234566.5f, "   1234567.    ", "1234566.5, a tie in fixed point"},
      {-1234566.5f, "  -1234567.    ", "-1234566.5, a tie in fixed point"},
      {1234567.5f, "   1234568.    ", "1234567.5, a tie in fixed point"},
      {0x1p-12f, "  2.4414063E-04", "2^-12 = 2.44140625E-04, a tie in the exponent form"},
      {-0x1p-12f, " -2.4414063E-04", "-2^-12, a tie in the exponent form"},
      {0x3p-12f, "  7.3242188E-04", "3 x 2^-12 = 7.32421875E-04, a tie in the exponent form"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_free_real(c.x), c.field) << c.why;
}

// ---------------------------------------------------------------------------
// Fixed layouts

TEST(FixedLayout, IntegerFields) {
  struct Case {
    const char* layout;
    std::int32_t v;
    const char* out;
  };
  // The number after the point is the least count of digits, filled with zeros. A value too wide
  // for its field turns into asterisks: -5 under I2.2 needs "-05", three characters in two
  // columns.
  const Case cases[] = {
      {"I2.2", 7, "07"},   {"I2.2", 5, "05"},          {"I2.2", 100, "**"}, {"I2.2", -5, "**"},
      {"I3", 1000, "***"}, {"I8", -12345, "  -12345"}, {"I3.3", 5, "005"},  {"I6", 0, "     0"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    log_write(LogLayout(c.layout), {c.v});
    EXPECT_EQ(log.text(), std::string(c.out) + "\n") << c.layout << " " << c.v;
  }
}

TEST(FixedLayout, RealFields) {
  struct Case {
    int w, d;
    float v;
    const char* out;
  };
  // The zero before the point is given up when the width is short: 0.25 is ".25" in three columns
  // and "0.25" in four. A negative value that rounds to zero keeps its sign, as -0.04 does. Exact
  // ties such as 0.25 and 2.5 go away from zero.
  const Case cases[] = {
      {5, 1, 0.25f, "  0.3"},    {5, 1, -0.04f, " -0.0"},
      {5, 0, 123.4f, " 123."},   {5, 0, 123.5f, " 124."},
      {5, 0, 0.4f, "   0."},     {2, 0, 1.0f, "1."},
      {2, 0, 0.0f, "0."},        {3, 2, 0.25f, ".25"},
      {4, 2, 0.25f, "0.25"},     {5, 0, 99999.0f, "*****"},
      {6, 1, -23.46f, " -23.5"}, {6, 1, -46.62f, " -46.6"},
      {7, 3, 0.5f, "  0.500"},   {20, 10, 0.1f, "        0.1000000015"},
      {5, 1, 0.05f, "  0.1"},  // 0.05 is 0.0500000007...: above the tie
      {5, 1, 0.35f, "  0.3"},  // 0.35 is 0.3499999940...: below the tie
      {5, 0, 2.5f, "   3."},     {5, 0, -2.5f, "  -3."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_fixed_real(c.v, c.w, c.d), c.out) << c.w << "." << c.d << " " << c.v;
  }
}

TEST(FixedLayout, LiteralsBlanksAndTextFields) {
  LogCapture log;
  log_write(LogLayout("' silhouette/mean topography is done'"));
  log_write(LogLayout("' '"));
  log_write(LogLayout("\" boxes with\" I8 \" subboxes filled:\" I10"), {3, 66966});
  // The gap is 11 literal blanks, 8 skipped columns and 5 literal blanks, 24 in all, so 8X counts
  // when text follows it.
  log_write(LogLayout("'           ' 8X '     total boxes:' I10"), {66966});
  log_write(LogLayout("' topo,land,subboxes with ' A1 I3 ' points:' 3I8"), {">", 100, 1, 2, 3});
  log_write(LogLayout("' ab' 3X"));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], " silhouette/mean topography is done");
  // A blank from a literal survives at the end of a line, unlike the columns skipped by the 3X
  // below.
  EXPECT_EQ(lines[1], " ");
  EXPECT_EQ(lines[2], " boxes with       3 subboxes filled:     66966");
  EXPECT_EQ(lines[3], "                        total boxes:     66966");
  EXPECT_EQ(lines[4], " topo,land,subboxes with >100 points:       1       2       3");
  EXPECT_EQ(lines[5], " ab");  // blanks at the end of a line are dropped
}

TEST(FixedLayout, ValuesRunningOutEndTheLineAtTheNextDataField) {
  LogCapture log;
  log_write(LogLayout("' a=' I3 ' b=' I3 ' end'"), {1});
  // The literal ' b=' still comes out, because output stops at the I3 that finds no value; ' end'
  // is not reached.
  EXPECT_EQ(log.text(), " a=  1 b=\n");
}

TEST(FixedLayout, ReversionAtTheLastTopLevelGroup) {
  std::vector<float> v(30);
  for (int i = 0; i < 30; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(i);
  LogCapture log;
  log_write(LogLayout("22(F5.0,1X)"), std::span<const float>(v));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  // Each value takes F5.0 and 1X, six columns, less the last 1X, which leaves nothing at the end
  // of a line. The first line holds 22 values and the second the other 8.
  EXPECT_EQ(lines[0].size(), 22u * 6 - 1);
  EXPECT_EQ(lines[1].size(), 8u * 6 - 1);
  EXPECT_EQ(lines[1].substr(0, 11), "  22.   23.");
  EXPECT_NE(lines[0].back(), ' ');
  EXPECT_NE(lines[1].back(), ' ');
}

TEST(FixedLayout, ReversionWithoutGroupRestartsTheLayoutAndRepeatedGroups) {
  LogCapture log;
  log_write(LogLayout("'v' I2"), {1, 2, 3});
  // The third value starts a new line at the group, so ' x' is not repeated. After " 3 y" the
  // group's second round meets I2 with no value left and ends the line.
  log_write(LogLayout("' x' 2(I2, 1X, 'y')"), {1, 2, 3});
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "v 1");
  EXPECT_EQ(lines[1], "v 2");
  EXPECT_EQ(lines[2], "v 3");
  EXPECT_EQ(lines[3], " x 1 y 2 y");
  EXPECT_EQ(lines[4], " 3 y");
}

TEST(FixedLayout, MaskRowsHoldEveryValueWithoutSeparators) {
  const std::vector<float> row = {1.0f, 0.0f, 1.0f, 1.0f};
  LogCapture log;
  log_write(LogLayout("80F2.0"), std::span<const float>(row));
  // F2.0 has room for just the digit and the point, so the values touch. The 76 unused repeats add
  // nothing.
  EXPECT_EQ(log.text(), "1.0.1.1.\n");
}

TEST(FixedLayout, WrittenIntoAText) {
  const LogLayout two("I2.2");
  EXPECT_EQ(format_layout(two, {7}), "07");
  EXPECT_EQ(format_layout(two, {-1}), "**");
  // format_layout returns the text without the newline that log_write adds.
  EXPECT_EQ(format_layout(LogLayout("'srtm_' I2.2 '_' I2.2 '.asc'"), {39, 4}), "srtm_39_04.asc");
}

TEST(FixedLayout, StatisticsRowLayoutIs77Characters) {
  LogCapture log;
  const LogLayout row("' ' I3 'o' 4(1X, I6, I5, I6)");
  log_write(row, {1, 10, 4, 6, 10, 4, 6, 10, 4, 6, 10, 4, 6});
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  // Blank, I3 and 'o' make 5 columns and each of the four groups 1 + 6 + 5 + 6 = 18, so 5 + 4 x 18
  // = 77.
  EXPECT_EQ(lines[0].size(), 77u);
  EXPECT_EQ(lines[0].substr(0, 23), "   1o     10    4     6");
}

}  // namespace
}  // namespace prep
