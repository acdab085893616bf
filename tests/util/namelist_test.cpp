/*
 * Exercises the reader of namelist groups: finding a group in a file, storing its values through a
 * table of keys, and ending the run on bad input. A test writes text to a scratch file, opens it
 * with ConfigFile and calls read_group, whose result tells found from absent, while a fault
 * arrives as a thrown RunEnd. Values go straight into the variables behind the keys, so what was
 * read before an end of file or a fault can still be seen. The position in the file moves on from
 * one read_group call to the next, which makes the order of calls on one ConfigFile matter.
 */
#include "prep/util/namelist.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "prep/util/run_end.hpp"
#include "prep/util/text.hpp"
#include "support/program_run.hpp"

namespace prep {
namespace {

using test::ScratchDir;

// The members of the test group `grp`. Numbers start at visible values, so
// that an element left unchanged can be told from one assigned; texts start
// as zero bytes, as in the shared records.
struct Members {
  std::int32_t ival = -1;
  float rval = -1.0f;
  bool lval = false;
  // Starts true, the opposite of lval, so that an assigned false shows as a change too.
  bool lset = true;
  Text<8> tval;
  std::int32_t ai[4] = {-1, -1, -1, -1};
  float ar[3] = {-1.0f, -1.0f, -1.0f};
  Text<5> at[3];
  std::int32_t tx = -1;  // a name that begins with T, like a logical word

  // The accessors for the arrays hold `this`, so the object must stay in place and outlive the
  // returned keys. They take element numbers from 1, hence the i - 1. In the array entries the
  // number after the type is the element count, and the next is the length of one text, 5 for `at`
  // and 0 for numbers.
  std::vector<GroupKey> keys() {
    return {
        group_key("ival", ival),
        group_key("rval", rval),
        group_key("lval", lval),
        group_key("lset", lset),
        group_key("tval", tval),
        {"ai", KeyType::integer, 4, 0, [this](std::int32_t i) -> void* { return &ai[i - 1]; }},
        {"ar", KeyType::real, 3, 0, [this](std::int32_t i) -> void* { return &ar[i - 1]; }},
        {"at", KeyType::text, 3, 5, [this](std::int32_t i) -> void* { return at[i - 1].c.data(); }},
        group_key("tx", tx)};
  }
};

// A text as [..]: zero bytes as '.', blanks as '_', carriage returns as \r.
template <std::size_t N>
std::string shown(const Text<N>& t) {
  std::string s = "[";
  for (char c : t.c) {
    s += c == '\0'   ? std::string(".")
         : c == ' '  ? std::string("_")
         : c == '\r' ? "\\r"
                     : std::string(1, c);
  }
  return s + "]";
}

std::string shown(float x) {
  char b[32];
  // Nine significant digits tell any two floats apart, so -.05 appears as -0.0500000007, the value
  // really stored.
  std::snprintf(b, sizeof b, "%.9g", static_cast<double>(x));
  return b;
}

// The members that differ from their start values, as "name=value" words.
std::string changes(const Members& m) {
  // Comparison is against a newly made Members, so assigning a start value, such as ival=-1, would
  // not show. Words come out in a fixed order, whatever the order of assignment in the file.
  const Members start;
  std::vector<std::string> words;
  auto add = [&](bool differs, const std::string& word) {
    if (differs) words.push_back(word);
  };
  add(m.ival != start.ival, "ival=" + std::to_string(m.ival));
  add(std::bit_cast<std::uint32_t>(m.rval) != std::bit_cast<std::uint32_t>(start.rval),
      "rval=" + shown(m.rval));
  add(m.lval != start.lval, std::string("lval=") + (m.lval ? "T" : "F"));
  add(m.lset != start.lset, std::string("lset=") + (m.lset ? "T" : "F"));
  // The comparison covers the raw characters, so a text set to '' counts as changed: its zero
  // bytes have become blanks.
  add(m.tval.view() != start.tval.view(), "tval=" + shown(m.tval));
  // An array is listed whole as soon as one element differs, which also shows that its neighbours
  // kept their start values.
  bool ai = false, ar = false, at = false;
  std::string ais, ars, ats;
  for (int i = 0; i < 4; ++i) {
    ai = ai || m.ai[i] != start.ai[i];
    ais += (i ? "," : "") + std::to_string(m.ai[i]);
  }
  for (int i = 0; i < 3; ++i) {
    ar = ar || m.ar[i] != start.ar[i];
    ars += (i ? "," : "") + shown(m.ar[i]);
    at = at || m.at[i].view() != start.at[i].view();
    ats += (i ? "," : "") + shown(m.at[i]);
  }
  add(ai, "ai=" + ais);
  add(ar, "ar=" + ars);
  add(at, "at=" + ats);
  add(m.tx != start.tx, "tx=" + std::to_string(m.tx));
  std::string s;
  for (const auto& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

class NamelistTest : public testing::Test {
 protected:
  std::string write(const std::string& text, const char* name = "config.nml") {
    const std::string path = (dir_ / name).string();
    // Binary mode keeps \r\n as given. The temporary stream is destroyed at the end of this
    // statement, so the file is flushed and closed before anyone opens it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Opens a file holding `text` and reads the group `grp` into `m`.
  bool read(const std::string& text, Members& m, const char* group = "grp") {
    // A new ConfigFile for each call starts at the top of the file. If read_group throws, the
    // caller's `m` keeps what was stored up to then.
    ConfigFile f;
    EXPECT_TRUE(f.open(write(text)));
    const auto keys = m.keys();
    return f.read_group(group, keys);
  }

  // The run end of reading `grp` from a file holding `text`; fails the test
  // when the read does not end the run.
  RunEnd fault(const std::string& text) {
    Members m;
    try {
      read(text, m);
    } catch (const RunEnd& e) {
      return e;
    }
    // FAIL() would return without a value and cannot be used in a function that returns one.
    // ADD_FAILURE records the failure and lets the caller go on to its next case.
    ADD_FAILURE() << "the read did not end the run";
    return {};
  }

  // gtest builds a new fixture object for each test, so tests can reuse the name config.nml.
  ScratchDir dir_;
};

// ---------------------------------------------------------------------------
// Finding the group

TEST_F(NamelistTest, FindsTheStartLine) {
  struct Case {
    const char* text;
    bool found;
    std::int32_t ival;  // -1: left unchanged
  };
  // & and $ both open a group and the case of its name is ignored. Blanks may come before the
  // opening character, but a tab may not. The name must be followed by a blank, tab, comment or
  // line end, so "&grp/" and "&grpx" do not match. A slash inside quotes does not end a group that
  // is passed over, and other text after the end marker, such as the x, hides a start on the same
  // line.
  const Case cases[] = {
      {"&grp ival=1 /\n", true, 1},
      {"&GRP ival=1 /\n", true, 1},
      {"   &grp ival=1 /\n", true, 1},
      {"\t&grp ival=1 /\n", false, -1},
      {"$grp ival=1 $end\n", true, 1},
      {"&grp ival=1 &end", true, 1},
      {"&Grp\tival=1\n/", true, 1},
      {"&grp!note\n ival=1 /\n", true, 1},
      {"&grp\r\n ival=1\r\n/\r\n", true, 1},
      {"&grp /\n", true, -1},
      {"&grp/\n", false, -1},
      {"&grpx ival=1 /\n", false, -1},
      {"grp ival=1 /\n", false, -1},
      {"ival=5\n &other\n ival=5\n /\n&grp ival=1 /\n", true, 1},
      // After another group's end marker on the same line.
      {"&other a=1 / &grp ival=2 /\n", true, 2},
      {"&other a=1 /&grp ival=2 /\n", true, 2},
      {"&a / &b / &grp ival=2 /\n", true, 2},
      {"&other s='/ &grp ival=9 /' / &grp ival=2 /\n", true, 2},
      {"&other a=1 / x &grp ival=2 /\n", false, -1},
      // End of file inside the group: absent, but what came before is assigned.
      {"&grp ival=4", false, 4},
      {"&grp ival=4 tval='abc", false, 4},
      {"", false, -1},
  };
  for (const Case& c : cases) {
    Members m;
    EXPECT_EQ(read(c.text, m), c.found) << c.text;
    // Checked for absent groups too: reaching the end of the file returns false, yet ival=4 has
    // been stored.
    EXPECT_EQ(m.ival, c.ival) << c.text;
  }
}

TEST_F(NamelistTest, ReadsOnFromTheLineAfterTheEndMarker) {
  ConfigFile f;
  ASSERT_TRUE(
      f.open(write("&one ival=1 /\n"
                   "&grp ival=2 / &grp ival=3 /\n"
                   "&grp ival=4 /\n")));
  Members m;
  const auto keys = m.keys();
  // Passes over `one`, reads ival=2 and drops the rest of that line, so the next call finds ival=4
  // and not ival=3. Behind a group that is merely passed over, the search does go on within the
  // line.
  ASSERT_TRUE(f.read_group("grp", keys));
  EXPECT_EQ(m.ival, 2);
  ASSERT_TRUE(f.read_group("grp", keys));
  EXPECT_EQ(m.ival, 4);
  // No rewind: a group before the position is not found.
  EXPECT_FALSE(f.read_group("one", keys));
  EXPECT_FALSE(f.read_group("grp", keys));
}

TEST_F(NamelistTest, OpenFailsForAMissingFileOrADirectory) {
  ConfigFile f;
  std::string why;
  EXPECT_FALSE(f.open((dir_ / "missing").string(), &why));
  EXPECT_FALSE(why.empty());
  // Emptied so that the message of the first failure cannot satisfy the second check.
  why.clear();
  // On Linux a directory can be opened for reading and fails at the first read; here the refusal
  // has to come from open itself.
  EXPECT_FALSE(f.open(dir_.path().string(), &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(f.is_open());
}

// ---------------------------------------------------------------------------
// Values

TEST_F(NamelistTest, AssignsValues) {
  struct Case {
    const char* items;  // between "&grp" and "/" on lines of their own
    // The words expected from changes(); empty where the group is found but assigns nothing.
    const char* changes;
  };
  // A null value skips an element without storing. In ai=2*,5 the first two elements are skipped
  // and 5 lands in the third; ai=1 2* 3 stores 1, skips two and stores 3 in the fourth. In lval=
  // tx = 3 the = after tx makes it a key name, so lval gets a null and remains false.
  const Case cases[] = {
      // Numbers.
      {"ival=5", "ival=5"},
      {"IVAL = +7", "ival=7"},
      {"ival=-2147483648", "ival=-2147483648"},
      {"ival=181.9", "ival=181"},
      {"ival=-2.7e0", "ival=-2"},
      {"rval=4", "rval=4"},
      {"rval=1.5d2", "rval=150"},
      {"rval=-.5E-1", "rval=-0.0500000007"},
      {"rval=3.", "rval=3"},
      {"rval=1e-60", "rval=0"},
      // Logical words; a word beginning with T or F is a key name only when
      // =, ( or % follows it.
      {"lval=T", "lval=T"},
      {"lval=.true.", "lval=T"},
      {"lval=tiles", "lval=T"},
      {"lset=.F.", "lset=F"},
      {"lset=false", "lset=F"},
      {"lval=T tval='a'", "lval=T tval=[a_______]"},
      {"lval=T tx=3", "lval=T tx=3"},
      {"lset=f tx\n = 4", "lset=F tx=4"},
      {"lval= tx = 3", "tx=3"},
      // Texts.
      {"tval='ab'", "tval=[ab______]"},
      {"tval=\"it's\"", "tval=[it's____]"},
      {"tval='it''s'", "tval=[it's____]"},
      {"tval=\"a\"\"b\"", "tval=[a\"b_____]"},
      {"tval='abcdefghij'", "tval=[abcdefgh]"},
      {"tval=''", "tval=[________]"},
      {"tval='ab\ncd'", "tval=[abcd____]"},
      {"tval='a\r\nb'", "tval=[a\\rb_____]"},
      {"tval='a!b'", "tval=[a!b_____]"},
      {"tval(3:4)='xyz'", "tval=[..xy....]"},
      {"tval(7:)='pqr'", "tval=[......pq]"},
      {"tval(:2)='q'", "tval=[q_......]"},
      {"TVAL ( 2 : 2 ) = 'z'", "tval=[.z......]"},
      // Arrays, nulls and repeats.
      {"ai=1,2", "ai=1,2,-1,-1"},
      {"ai(3)=7 8", "ai=-1,-1,7,8"},
      {"ai=1,,3", "ai=1,-1,3,-1"},
      {"ai=, 2", "ai=-1,2,-1,-1"},
      {"ai=1,\n2", "ai=1,2,-1,-1"},
      {"ai=4*9", "ai=9,9,9,9"},
      {"ai=2*,5", "ai=-1,-1,5,-1"},
      {"ai=1 2* 3", "ai=1,-1,-1,3"},
      {"ar=3*1.5", "ar=1.5,1.5,1.5"},
      {"at(2)='abc'", "at=[.....],[abc__],[.....]"},
      {"at(3)(2:3)='xyz'", "at=[.....],[.....],[.xy..]"},
      {"at=2*'q'", "at=[q____],[q____],[.....]"},
      // Separators, comments, the last value of a key, the end marker.
      {"ival=1 ! ival=2 /\n rval=2", "ival=1 rval=2"},
      {"ival=1,rval=2,", "ival=1 rval=2"},
      {"ival=\t5\r", "ival=5"},
      {"ival=1 ival=2", "ival=2"},
      {"ival=5/ rval=3", "ival=5"},
      {"ival=5& rval=3", "ival=5"},
      // An unquoted path ends the group at its first slash.
      {"tval=/data/x ival=5", ""},
  };
  for (const Case& c : cases) {
    Members m;
    // The end marker stands on its own line because a comment in the items runs to the end of its
    // line and would swallow it. Where the items hold an end marker themselves, the rest is
    // ignored.
    EXPECT_TRUE(read(std::string("&grp\n") + c.items + "\n/\n", m)) << c.items;
    EXPECT_EQ(changes(m), c.changes) << c.items;
  }
}

TEST_F(NamelistTest, RealsAreTheNearestFloatOfTheDecimal) {
  struct Case {
    const char* value;
    std::uint32_t bits;
  };
  // 16777217 is 2^24 + 1, halfway between the floats 2^24 and 2^24 + 2, and goes to the even one,
  // 0x4b800000. 0x7f7fffff is the largest finite float.
  const Case cases[] = {
      {"0.1", 0x3dcccccdu},
      {"3.4028235e38", 0x7f7fffffu},
      {"-0.0", 0x80000000u},
      // 1 + 2^-24 is halfway between two floats and rounds to even; a hair
      // above it rounds up. Through a double first it would round to 1.
      {"1.000000059604644775390625", 0x3f800000u},
      {"1.000000059604644775390625000000001", 0x3f800001u},
      {"16777217", 0x4b800000u},
  };
  for (const Case& c : cases) {
    Members m;
    EXPECT_TRUE(read(std::string("&grp rval=") + c.value + " /\n", m));
    // Compares bits because -0.0 == 0.0 holds and would hide a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(m.rval), c.bits) << c.value;
  }
}

TEST_F(NamelistTest, ArrayOfManyTextsTouchesOnlyTheElementsGiven) {
  // The accessor creates a map entry when it is called, so the size of the map counts the elements
  // that were asked for. Entries of a std::map do not move on insertion, so a pointer handed out
  // earlier stays valid.
  std::map<std::int32_t, Text<256>> texts;
  const GroupKey keys[] = {{"big", KeyType::text, 100000, 256,
                            [&texts](std::int32_t i) -> void* { return texts[i].c.data(); }}};
  ConfigFile f;
  // Element 99998 gets 'x' and 2* skips 99999 and 100000. Then two characters of element 100000
  // are set, and the nulls after the last `big =` touch nothing, which leaves two entries.
  ASSERT_TRUE(f.open(write("&grp big(99998)='x' 2*\n big(100000)(3:4)='yz' big = ,, /\n")));
  ASSERT_TRUE(f.read_group("grp", keys));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(trim_trailing(texts[99998].view()), "x");
  // The length 5 is given because the literal holds zero bytes, at which a plain conversion would
  // stop.
  EXPECT_EQ(texts[100000].view().substr(0, 5), std::string_view("\0\0yz\0", 5));
}

// ---------------------------------------------------------------------------
// Faults

TEST_F(NamelistTest, FaultsEndTheRunNamingFileAndLine) {
  struct Case {
    const char* text;
    // The line on which the offending item starts, with line breaks inside quotes counted. In the
    // .t case it is the line of the word, although the % that makes it a key name is on the next
    // one.
    int line;
    // A part of the message; the report is searched for it, not compared whole.
    const char* what;
  };
  // One character more than the 2000 allowed.
  const std::string long_text(2001, 'a');
  // Kept in a variable because the table stores its c_str() pointer, which is valid just as long
  // as this string lives.
  const std::string too_long = "&grp tval='" + long_text + "' /";
  // One comma after a value is a separator, but the second in ival=1,, makes a null for an element
  // that ival does not have. With ai(4)=1 2 the count starts at element 4, so the 2 would go to a
  // fifth. For an integer key, T reads as a logical word and is a malformed number, while x is
  // taken for the next key name and is unknown.
  const Case cases[] = {
      {"&grp\n foo=1 /", 2, "unknown key 'foo' in group grp"},
      {"&grp ival=1x /", 1, "malformed number '1x' for integer key 'ival'"},
      {"&grp rval=1.2.3 /", 1, "malformed number '1.2.3'"},
      {"&grp rval=1e /", 1, "malformed number '1e'"},
      {"&grp rval=- /", 1, "malformed number '-'"},
      {"&grp ival=T /", 1, "malformed number 'T'"},
      {"&grp ival=2147483648 /", 1, "out of the 32-bit integer range"},
      {"&grp ival=-3e9 /", 1, "out of the 32-bit integer range"},
      {"&grp rval=1e39 /", 1, "out of the 32-bit real range"},
      {"&grp rval=-1d99999999999 /", 1, "out of the 32-bit real range"},
      {"&grp\n\n ival='5' /", 3, "quoted text given to integer key 'ival'"},
      {"&grp lval='T' /", 1, "quoted text given to logical key 'lval'"},
      {"&grp lval=1 /", 1, "malformed logical value '1'"},
      {"&grp tval=5 /", 1, "unquoted value '5' given to text key 'tval'"},
      {"&grp ival=1,2 /", 1, "too many values for key 'ival'"},
      {"&grp ival=1,, /", 1, "too many values for key 'ival'"},
      {"&grp\n ai=5*1 /", 2, "too many values for key 'ai' (4 elements)"},
      {"&grp ai(4)=1 2 /", 1, "too many values"},
      {"&grp tval(1:2)='a','b' /", 1, "too many values"},
      {"&grp ai(0)=1 /", 1, "element 0 outside the elements 1 to 4 of key 'ai'"},
      {"&grp ai(5)=1 /", 1, "element 5 outside"},
      {"&grp ai(99999999999)=1 /", 1, "outside the elements 1 to 4"},
      {"&grp ai(1:2)=1 /", 1, "expected ')'"},
      {"&grp tval(0:2)='a' /", 1, "characters 0:2 outside the characters 1 to 8 of key 'tval'"},
      {"&grp tval(3:9)='a' /", 1, "characters 3:9 outside"},
      {"&grp tval(4:3)='a' /", 1, "characters 4:3 outside"},
      {"&grp tval(2)='a' /", 1, "expected ':'"},
      {"&grp ival(1)=2 /", 1, "key 'ival' takes no subscript"},
      {"&grp ai(+)=2 /", 1, "malformed subscript"},
      {"&grp #ival=1 /", 1, "unexpected character '#'"},
      {"&grp ival=# /", 1, "unexpected character '#'"},
      {"&grp ival=1 ) /", 1, "unexpected character ')'"},
      {"&grp ival=1 \x01 /", 1, "unexpected character '\\x01'"},
      {"&grp ival 5 /", 1, "expected '=' after key 'ival', found '5'"},
      {"&grp ai=0*1 /", 1, "repeat count 0"},
      {"&grp tval='a'b /", 1, "unexpected character 'b' after a quoted text"},
      {"&grp tval='a\nb\n'c /", 3, "after a quoted text"},
      {"&grp tval='a\nb'\n ival=x /", 3, "unknown key 'x'"},
      {"&grp lval= yes /", 1, "unknown key 'yes'"},
      // A word followed by (, = or % is a key name, with or without a point.
      {"&grp lval=.tr(0)ue. /", 1, "unknown key '.tr' in group grp"},
      {"&grp lval=.F=1 /", 1, "unknown key '.F'"},
      {"&grp\n lval=.t\n %x /", 2, "unknown key '.t'"},
      {"&grp lval=tr(0)ue /", 1, "unknown key 'tr'"},
      {too_long.c_str(), 1, "quoted text longer than 2000 characters"},
  };
  for (const Case& c : cases) {
    const RunEnd e = fault(c.text);
    EXPECT_EQ(e.status, kExitError) << c.text;
    EXPECT_NE(e.report.find("reading group grp"), std::string::npos) << e.report;
    EXPECT_NE(e.report.find((dir_ / "config.nml").string()), std::string::npos) << e.report;
    const std::string where = "line " + std::to_string(c.line) + ": ";
    EXPECT_NE(e.report.find(where), std::string::npos) << c.text << "\n" << e.report;
    EXPECT_NE(e.report.find(c.what), std::string::npos) << c.text << "\n" << e.report;
  }
}

TEST_F(NamelistTest, ValuesBeforeAFaultStayAssigned) {
  Members m;
  // ival and rval are stored before foo is looked up and are not taken back when the fault is
  // thrown.
  EXPECT_THROW(read("&grp ival=3\n rval=2 foo=1 /\n", m), RunEnd);
  EXPECT_EQ(changes(m), "ival=3 rval=2");
}

// Every prefix of a group and bytes changed at every place: each read ends
// as found, absent or a fault, never out of bounds (the sanitizer build
// checks that) and never in a loop.
TEST_F(NamelistTest, DamagedTextEndsAsFoundAbsentOrFault) {
  const std::string good =
      "&grp ival=1, rval=-2.5d1 lval=.t. tval(2:)=\"a\"\"b\" ! note\n"
      " ai(2)=2*3, ar=, 1e3 at(2)(1:2)='x\r\ny' at(1)='z''' tx=4 lset=F\r\n /\n";
  // Quotes, brackets, separators and the end marker can shift where a value or the group ends; 9
  // and - can change counts, subscripts and signs.
  const char replacements[] = {'\0', '\n', '\'', '"', '(', ')', ':', '*', '=', ',', '/', '9', '-'};
  std::vector<std::string> texts;
  // The bound is inclusive, so both the empty text and the undamaged one are read.
  for (std::size_t n = 0; n <= good.size(); ++n) texts.push_back(good.substr(0, n));
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (char r : replacements) {
      std::string t = good;
      t[i] = r;
      texts.push_back(t);
    }
  }
  ConfigFile f;
  const std::string path = write("");
  for (const std::string& t : texts) {
    // The stream closes at the end of the statement, so open below sees the complete new text.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << t;
    ASSERT_TRUE(f.open(path));
    Members m;
    const auto keys = m.keys();
    try {
      // The second call continues behind the first group, usually to the end of the file, and so
      // also tests the search from wherever the damage left the position. It is skipped if the
      // first call throws.
      f.read_group("grp", keys);
      f.read_group("grp", keys);
    } catch (const RunEnd& e) {
      EXPECT_EQ(e.status, kExitError);
    }
    // Also reached after a fault, since the exception is caught inside the loop; the same
    // ConfigFile is then opened again for the next text.
    f.close();
  }
}

}  // namespace
}  // namespace prep
