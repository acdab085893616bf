#include "prep/util/namelist.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "casegen/casegen.hpp"
#include "prep/util/run_end.hpp"
#include "prep/util/text.hpp"
#include "support/program_run.hpp"

namespace prep {
namespace {

// The members of a small test group: an integer, a real, a logical, a text,
// an integer array of 4 and a real array of 3.
struct Members {
  std::int32_t n = 0;
  float x = 0;
  bool flag = false;
  Text<12> name;
  std::array<std::int32_t, 4> list{};
  std::array<float, 3> reals{};

  std::vector<GroupKey> keys() {
    std::vector<GroupKey> k = {group_key("n", n), group_key("x", x), group_key("flag", flag),
                               group_key("name", name)};
    k.push_back({"list", KeyType::integer, 4, 0, [this](std::int32_t i) -> void* {
                   return &list[static_cast<std::size_t>(i - 1)];
                 }});
    k.push_back({"reals", KeyType::real, 3, 0, [this](std::int32_t i) -> void* {
                   return &reals[static_cast<std::size_t>(i - 1)];
                 }});
    return k;
  }
};

class GroupReader : public testing::Test {
 protected:
  // Opens a file holding `text`.
  void open(const std::string& text) {
    file_.close();
    casegen::write_text_file(dir_ / "cfg", text);
    ASSERT_TRUE(file_.open((dir_ / "cfg").string()));
  }
  bool read(const char* group = "grp") {
    const auto k = m.keys();
    return file_.read_group(group, k);
  }
  // The report of the run end that reading `text` takes; empty when none.
  std::string fault_of(const std::string& text) {
    m = Members{};
    open(text);
    try {
      read();
    } catch (const RunEnd& e) {
      EXPECT_EQ(e.status, 127);
      return e.report;
    }
    return {};
  }

  test::ScratchDir dir_;
  ConfigFile file_;
  Members m;
};

TEST_F(GroupReader, ValueForms) {
  open(
      " &GRP n = 181.9, X = 4, flag = .TRUE.,\n"
      "  name = 'data/tiles/' ! a comment / not the end\n"
      "  list = 2*7 9, reals = 1.5e1 2.5D-1 -3. /\n");
  ASSERT_TRUE(read());
  EXPECT_EQ(m.n, 181);
  EXPECT_EQ(m.x, 4.0f);
  EXPECT_TRUE(m.flag);
  EXPECT_EQ(m.name.view(), "data/tiles/ ");
  EXPECT_EQ(m.list, (std::array<std::int32_t, 4>{7, 7, 9, 0}));
  EXPECT_EQ(m.reals, (std::array<float, 3>{15.0f, 0.25f, -3.0f}));
}

TEST_F(GroupReader, LogicalWords) {
  const std::pair<const char*, bool> cases[] = {{"T", true},      {"F", false},    {"true", true},
                                                {".TRUE.", true}, {".F.", false},  {"false", false},
                                                {"t", true},      {".fals", false}};
  for (const auto& [word, value] : cases) {
    m.flag = !value;
    open(std::string(" &grp flag = ") + word + " /\n");
    ASSERT_TRUE(read()) << word;
    EXPECT_EQ(m.flag, value) << word;
  }
}

TEST_F(GroupReader, AWordBeginningWithTOrFFollowedByEqualsIsAKeyName) {
  // "flag" after the values of "list" is the next key, not a value F.
  open(" &grp list = 1 2 flag = T /\n");
  ASSERT_TRUE(read());
  EXPECT_EQ(m.list, (std::array<std::int32_t, 4>{1, 2, 0, 0}));
  EXPECT_TRUE(m.flag);
}

TEST_F(GroupReader, NullsRepeatsAndSubscripts) {
  m.list = {5, 5, 5, 5};
  open(" &grp list = 1,,3 /\n");
  ASSERT_TRUE(read());
  EXPECT_EQ(m.list, (std::array<std::int32_t, 4>{1, 5, 3, 5}));

  m.list = {5, 5, 5, 5};
  open(" &grp list = 2*, 8 /\n");
  ASSERT_TRUE(read());
  EXPECT_EQ(m.list, (std::array<std::int32_t, 4>{5, 5, 8, 5}));

  m.reals = {};
  open(" &grp reals = 3*1.5 /\n");
  ASSERT_TRUE(read());
  EXPECT_EQ(m.reals, (std::array<float, 3>{1.5f, 1.5f, 1.5f}));

  m.list = {};
  open(" &grp list(3) = 4, 6 /\n");
  ASSERT_TRUE(read());
  EXPECT_EQ(m.list, (std::array<std::int32_t, 4>{0, 0, 4, 6}));

  m.name.assign("abcdefghijkl");
  open(" &grp name(3:5) = 'XY' /\n");
  ASSERT_TRUE(read());
  EXPECT_EQ(m.name.view(), "abXY fghijkl");
}

TEST_F(GroupReader, QuotedTexts) {
  open(" &grp name = 'it''s \"ok\"' /\n");
  ASSERT_TRUE(read());
  EXPECT_EQ(m.name.view(), "it's \"ok\"   ");

  open(" &grp name = \"a\"\"b/c\" /\n");
  ASSERT_TRUE(read());
  EXPECT_EQ(m.name.view(), "a\"b/c       ");

  // A text continues over the line end, which is not part of it; a carriage
  // return inside it is.
  open(" &grp name = 'abc\r\ndef' /\n");
  ASSERT_TRUE(read());
  EXPECT_EQ(m.name.view(), "abc\rdef     ");

  open(" &grp name = 'a much longer text than twelve' /\n");
  ASSERT_TRUE(read());
  EXPECT_EQ(m.name.view(), "a much longe");
}

TEST_F(GroupReader, OpenersAndClosers) {
  const char* texts[] = {
      " &grp n = 3 /\n",
      " $grp n = 3 $end\n",
      " &grp n = 3 &end\n",
      " $GRP n = 3 $\n",
      "&grp n = 3 /\n",
      " &grp\n n = 3\n /\n",
      " &grp n = 3/\n",
      " &grp! comment\n n = 3 /\n",
      " &grp\r\n n = 3\r\n /\r\n",  // carriage returns count as blanks
      " &grp n = 3 /",              // the last line needs no line feed
  };
  for (const char* t : texts) {
    m.n = 0;
    open(t);
    ASSERT_TRUE(read()) << t;
    EXPECT_EQ(m.n, 3) << t;
  }
}

TEST_F(GroupReader, StartLinesThatAreNotRecognised) {
  const char* texts[] = {
      "\t&grp n = 3 /\n",  // indented by a TAB
      " &grp/\n",          // the name is followed by the end marker
      " &grpx n = 3 /\n",  // another name
      " grp n = 3 /\n",    // no opener
  };
  for (const char* t : texts) {
    open(t);
    EXPECT_FALSE(read()) << t;
  }
  open(" &grp /\n");  // an empty group needs a blank before its end marker
  EXPECT_TRUE(read());
}

TEST_F(GroupReader, SearchContinuesOnTheLineAfterAnotherGroupsEnd) {
  open(" &other a = '/', b = 2 / &grp n = 4 /\n");
  ASSERT_TRUE(read());
  EXPECT_EQ(m.n, 4);
  open(" &other a = 1 /&grp n = 5 /\n");
  ASSERT_TRUE(read());
  EXPECT_EQ(m.n, 5);
}

TEST_F(GroupReader, NoRewindBetweenReads) {
  open(" &grp n = 1 / &grp n = 2 /\n &grp n = 3 /\n");
  ASSERT_TRUE(read());
  EXPECT_EQ(m.n, 1);
  // The group that follows on the same line is not found: the search starts
  // on the next line.
  ASSERT_TRUE(read());
  EXPECT_EQ(m.n, 3);
  EXPECT_FALSE(read());
}

TEST_F(GroupReader, GroupWithoutEndMarkerIsAbsentButItsItemsAreAssigned) {
  open(" &grp n = 7, x = 2.5\n");
  EXPECT_FALSE(read());
  EXPECT_EQ(m.n, 7);
  EXPECT_EQ(m.x, 2.5f);
}

TEST_F(GroupReader, UnquotedPaths) {
  // A path beginning with / ends the group there and leaves the key unchanged.
  m.name.assign("kept");
  open(" &grp name = /data/tiles/, n = 3 /\n");
  ASSERT_TRUE(read());
  EXPECT_EQ(m.name.view(), "kept        ");
  EXPECT_EQ(m.n, 0);
  // One beginning with a letter is read as the next key name.
  const std::string r = fault_of(" &grp name = data/tiles/ /\n");
  EXPECT_NE(r.find("unknown key 'data'"), std::string::npos) << r;
}

TEST_F(GroupReader, FaultsNameTheFileTheLineAndWhatWasWrong) {
  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {" &grp\n foo = 1 /\n", "line 2: unknown key 'foo'"},
      {" &grp n = 12x /\n", "malformed number '12x'"},
      {" &grp n = 1.5.2 /\n", "malformed number"},
      {" &grp n = 99999999999 /\n", "out of the range"},
      {" &grp x = 1e99 /\n", "out of the range"},
      {" &grp n = 'five' /\n", "no number"},
      {" &grp flag = 1 /\n", "no logical"},
      {" &grp flag = 'T' /\n", "no logical"},
      {" &grp name = 5 /\n", "no quoted text"},
      {" &grp n = 1, 2 /\n", "more values"},
      {" &grp list = 5*1 /\n", "more values"},
      {" &grp list(5) = 1 /\n", "subscript 5"},
      {" &grp list(0) = 1 /\n", "subscript 0"},
      {" &grp name(0:3) = 'a' /\n", "character range"},
      {" &grp name(4:13) = 'a' /\n", "character range"},
      {" &grp\n\n n = 1 # /\n", "line 3: unexpected character '#'"},
      {" &grp n 1 /\n", "'=' expected"},
      {" &grp list = 0*1 /\n", "repeat count"},
  };
  for (const Case& c : cases) {
    const std::string r = fault_of(c.text);
    EXPECT_NE(r.find(c.says), std::string::npos) << c.text << " gave: " << r;
    EXPECT_NE(r.find("cfg"), std::string::npos) << r;
    EXPECT_NE(r.find("reading group grp"), std::string::npos) << r;
  }
}

TEST_F(GroupReader, AssignmentHappensItemByItemBeforeAFault) {
  fault_of(" &grp n = 3, x = 1.5, bad = 1 /\n");
  EXPECT_EQ(m.n, 3);
  EXPECT_EQ(m.x, 1.5f);
}

TEST_F(GroupReader, MissingFileIsReportedToTheCaller) {
  ConfigFile f;
  std::string why;
  EXPECT_FALSE(f.open((dir_ / "nothing").string(), &why));
  EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace prep
