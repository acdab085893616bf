/*
 * Checks the bytes RecordFile puts on disk and what it reads back: a record is its data between
 * two 32-bit lengths, low byte first. Writing tests compare the whole file with bytes assembled by
 * hand; reading tests also build files with record, cut and operator+, so that damage can be
 * placed exactly. A failed operation throws prep::RunEnd, which run_end_of catches so that its
 * status and report can be examined. Files belong in the fixture's own folder, which exists from
 * SetUp to TearDown.
 */
#include "prep/util/record_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "prep/util/files.hpp"
#include "prep/util/run_end.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using prep::OpenMode;
using prep::RecordFile;

// A fresh folder under the system's temporary directory for each test.
class RecordFileTest : public testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    const fs::path base = fs::temp_directory_path();
    // create_directory returns false when the folder is already there, so the loop moves on to the
    // next serial number and never shares a leftover folder. The process id keeps test processes
    // running side by side apart.
    do {
      dir_ =
          base / ("rarered-records-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    } while (!fs::create_directory(dir_));
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

Bytes file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators deliver the raw bytes; formatted extraction would skip those that
  // happen to be white space. A file that cannot be opened gives an empty vector.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put_bytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Appends a 32-bit word in little-endian order.
void put_word(Bytes& b, std::uint32_t w) {
  // The lowest byte goes first: 72 is stored as 48 00 00 00 in hexadecimal. The shifts work on an
  // unsigned word, so negative lengths converted to it keep their bit pattern, -8 becoming f8 ff
  // ff ff.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(w >> (8 * i)));
}

// A record whose leading and trailing lengths are given separately (to build
// damaged files) holding `words` data words 0, 1, 2, ...
Bytes record(std::int32_t lead, int words, std::int32_t trail) {
  // The word count is independent of both lengths: record(48, 5, 48) announces 48 bytes but holds
  // 20.
  Bytes b;
  put_word(b, static_cast<std::uint32_t>(lead));
  for (int i = 0; i < words; ++i) put_word(b, static_cast<std::uint32_t>(i));
  put_word(b, static_cast<std::uint32_t>(trail));
  return b;
}

// `b` without its last `n` bytes.
Bytes cut(Bytes b, std::size_t n) {
  // n must not exceed the size of b, since the unsigned subtraction would wrap to a huge length.
  b.resize(b.size() - n);
  return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Runs the call and returns the RunEnd it throws. If the call returns normally, the test is marked
// failed and a result with status -1 and an empty report comes back, so the caller can continue
// with its own checks. Other exceptions pass through.
template <class Call>
prep::RunEnd run_end_of(Call&& call) {
  try {
    call();
  } catch (prep::RunEnd& end) {
    return end;
  }
  ADD_FAILURE() << "the call did not end the run";
  return {-1, {}};
}

TEST_F(RecordFileTest, OneArrayOfNineRealsIsA44ByteFile) {
  const std::array<float, 9> a = {1.0f, -2.0f, 0.5f, 1.0f, -2.0f, 0.5f, 1.0f, -2.0f, 0.5f};
  RecordFile f;
  f.open_or_end(path("one"), OpenMode::create_or_replace, "test");
  f.write_record({a});
  f.close();

  // Nine reals of 4 bytes give a length of 36; the two lengths add 8 to make 44.
  Bytes expected = {36, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    // One turn is 1.0, -2.0 and 0.5, whose patterns 3f800000, c0000000 and 3f000000 appear with
    // the low byte first.
    expected = expected + Bytes{0, 0, 0x80, 0x3f, 0, 0, 0, 0xc0, 0, 0, 0, 0x3f};
  }
  expected = expected + Bytes{36, 0, 0, 0};
  EXPECT_EQ(file_bytes(path("one")), expected);
}

TEST_F(RecordFileTest, EachWriteIsOneRecordOfAllItsParts) {
  std::array<float, 9> a{}, b{};
  for (int i = 0; i < 9; ++i) {
    a[i] = static_cast<float>(i) + 0.25f;
    b[i] = -static_cast<float>(i);
  }
  const std::array<std::int32_t, 2> n = {1, -2};
  RecordFile f;
  f.open_or_end(path("several"), OpenMode::create_or_replace, "test");
  f.write_record({a, b});
  // A write without parts still makes a record: two zero lengths, 8 bytes, and it counts in
  // record_count.
  f.write_record({});
  f.write_record({n});
  EXPECT_EQ(f.record_count(), 3);
  f.close();

  Bytes expected;
  put_word(expected, 72);
  for (float v : a) put_word(expected, std::bit_cast<std::uint32_t>(v));
  for (float v : b) put_word(expected, std::bit_cast<std::uint32_t>(v));
  put_word(expected, 72);
  // The parentheses in Bytes(8, 0) mean eight zero bytes, the empty record; braces would make the
  // two bytes 8 and 0. The integers follow, with -2 as fe ff ff ff.
  expected =
      expected + Bytes(8, 0) + Bytes{8, 0, 0, 0, 1, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff, 8, 0, 0, 0};
  const Bytes got = file_bytes(path("several"));
  // Data plus 8 bytes of lengths for each record: 72 + 8, 0 + 8 and 8 + 8.
  EXPECT_EQ(got.size(), 80u + 8u + 16u);
  EXPECT_EQ(got, expected);
}

TEST_F(RecordFileTest, OpeningForWritingReplacesALongerFile) {
  // If the old content were not discarded, 988 bytes of 0x55 would remain behind the 12 new ones.
  put_bytes(path("old"), Bytes(1000, 0x55));
  const std::array<std::int32_t, 1> v = {7};
  RecordFile f;
  f.open_or_end(path("old"), OpenMode::create_or_replace, "test");
  f.write_record({v});
  f.close();
  EXPECT_EQ(file_bytes(path("old")), (Bytes{4, 0, 0, 0, 7, 0, 0, 0, 4, 0, 0, 0}));
}

TEST_F(RecordFileTest, ReadsPartOfARecordAndGoesOnAtTheNext) {
  std::array<float, 12> twelve{};
  for (int i = 0; i < 12; ++i) twelve[i] = 1.5f * static_cast<float>(i) - 3.0f;
  const std::array<float, 3> reals = {0.1f, -0.0f, 1e30f};
  const std::array<std::int32_t, 2> ints = {INT32_MIN, 123456789};
  {
    // The inner scope ends the writer before the reader opens the same path, as a path cannot be
    // open in two RecordFile objects at once.
    RecordFile out;
    out.open_or_end(path("data"), OpenMode::create_or_replace, "test");
    out.write_record({twelve});
    out.write_record({reals, ints});
  }

  RecordFile in;
  in.open_or_end(path("data"), OpenMode::read_existing, "test");
  // Ten of twelve reals are asked for, 40 of 48 bytes. The read must also pass over the remaining
  // 8 and the trailing length, or the next read would take data for a length.
  std::array<float, 10> ten{};
  in.read_record({ten});
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ten[i], twelve[i]) << i;

  std::array<float, 3> reals_back{};
  std::array<std::int32_t, 2> ints_back{};
  in.read_record({reals_back, ints_back});
  for (int i = 0; i < 3; ++i) {
    // Comparing bits shows that -0.0 kept its sign, which a float comparison would not notice.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(reals_back[i]), std::bit_cast<std::uint32_t>(reals[i]));
  }
  EXPECT_EQ(ints_back, ints);
  EXPECT_EQ(in.record_count(), 2);
}

// The trailing length is passed over, not compared, so a record whose two
// lengths differ still reads, and the next read starts after it.
TEST_F(RecordFileTest, TheTrailingLengthIsPassedOver) {
  put_bytes(path("data"), record(8, 2, 12) + record(4, 1, 4));
  RecordFile in;
  in.open_or_end(path("data"), OpenMode::read_existing, "test");
  std::array<std::int32_t, 2> first{-1, -1};
  in.read_record({first});
  EXPECT_EQ(first, (std::array<std::int32_t, 2>{0, 1}));
  // The word stored in the second record is 0, so starting from -1 proves that it was really read.
  std::array<std::int32_t, 1> second{-1};
  in.read_record({second});
  EXPECT_EQ(second[0], 0);
  EXPECT_EQ(in.record_count(), 2);
}

// Damaged or short files: each read but the last succeeds, the last ends the
// run with a report that says which record was wrong and how.
struct BadRead {
  const char* name;
  Bytes file;
  std::vector<int> reads;  // reals asked by each read, in order
  const char* what;
};

TEST_F(RecordFileTest, AFailedReadEndsTheRunNamingTheRecord) {
  // Lengths are in bytes and reads in reals, so 13 reals ask for 52. In the case with data passed
  // over, the cut removes the trailing length and leaves 20 of 48 data bytes: the one real asked
  // for is present, and the failure comes from skipping the rest. The trailing length must be
  // there in full even though its value is not compared. 2147483640 is 2^31 - 8, still positive,
  // so a test of the sign alone would let it through.
  const BadRead cases[] = {
      {"more than the record holds", record(48, 12, 48), {13}, "record 1 holds 48 bytes, 52 asked"},
      {"a later record too short",
       record(48, 12, 48) + record(12, 3, 12),
       {12, 4},
       "record 2 holds 12 bytes, 16 asked"},
      {"empty file", {}, {1}, "end of file at the start of record 1"},
      {"past the last record", record(4, 1, 4), {1, 1}, "end of file at the start of record 2"},
      {"cut inside the leading length", Bytes{48, 0}, {1}, "end of file inside record 1"},
      {"cut inside the data", record(48, 5, 48), {12}, "end of file inside record 1"},
      {"cut inside the data passed over",
       record(8, 2, 8) + cut(record(48, 5, 48), 4),
       {2, 1},
       "end of file inside record 2"},
      {"cut inside the trailing length",
       cut(record(8, 2, 8), 2),
       {2},
       "end of file inside record 1"},
      {"negative length", record(-8, 2, -8), {1}, "record 1 is corrupt: its length is -8"},
      {"length beyond any record",
       record(2147483640, 2, 8),
       {1},
       "record 1 is corrupt: its length is 2147483640"},
  };
  for (const BadRead& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = path("bad");
    put_bytes(p, c.file);
    RecordFile in;
    in.open_or_end(p, OpenMode::read_existing, "test");
    // Sixteen reals are enough for the largest request in the table, 13.
    std::vector<float> values(16);
    // Stops one short of the end, because the last read is the one that must fail. Each case
    // therefore needs at least one entry in reads.
    for (std::size_t r = 0; r + 1 < c.reads.size(); ++r) {
      in.read_record({std::span<float>(values).first(c.reads[r])});
    }
    const prep::RunEnd end =
        run_end_of([&] { in.read_record({std::span<float>(values).first(c.reads.back())}); });
    EXPECT_EQ(end.status, prep::kExitError);
    EXPECT_NE(end.report.find("reading a record"), std::string::npos) << end.report;
    EXPECT_NE(end.report.find(p), std::string::npos) << end.report;
    EXPECT_NE(end.report.find(c.what), std::string::npos) << end.report;
  }
}

TEST_F(RecordFileTest, AWriteTheSystemRefusesEndsTheRun) {
  // /dev/full is a Linux device that opens normally and refuses written data as if the disk were
  // full.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to refuse writes";
  const std::array<float, 4> v{};
  {
    RecordFile out;
    out.open_or_end("/dev/full", OpenMode::create_or_replace, "test");
    // The 24 bytes of this record must reach the system within write_record; if they waited in a
    // buffer until the file closed, nothing would be thrown here.
    const prep::RunEnd end = run_end_of([&] { out.write_record({v}); });
    EXPECT_EQ(end.status, prep::kExitError);
    EXPECT_NE(end.report.find("writing a record"), std::string::npos) << end.report;
    EXPECT_NE(end.report.find("/dev/full"), std::string::npos) << end.report;
    EXPECT_NE(end.report.find("record 1:"), std::string::npos) << end.report;
  }
  prep::take_close_failure();  // the closing flush fails as well; not this test's concern
}

TEST_F(RecordFileTest, APathPaddedWithBlanksOpensTheFileWithoutThem) {
  std::string padded = path("padded");
  padded.resize(256, ' ');
  RecordFile out;
  out.open_or_end(padded, OpenMode::create_or_replace, "test");
  // The stored path has lost its padding, so messages and later comparisons use the bare name.
  EXPECT_EQ(out.path(), path("padded"));
  out.write_record({});
  out.close();
  EXPECT_EQ(file_bytes(path("padded")), Bytes(8, 0));
}

TEST_F(RecordFileTest, AFileIsNeverOpenTwice) {
  RecordFile zeff;
  zeff.open_or_end(path("ZEFF"), OpenMode::create_or_replace, "test");

  RecordFile terrain;
  std::string why;
  // The blanks around the name show that paths are compared after trimming; otherwise this
  // spelling would pass for a different file.
  EXPECT_FALSE(terrain.open("  " + path("ZEFF") + "   ", OpenMode::create_or_replace, &why));
  EXPECT_FALSE(why.empty());
  // The same refusal that open reports by returning false ends the run in open_or_end.
  const prep::RunEnd end = run_end_of([&] {
    terrain.open_or_end(path("ZEFF"), OpenMode::create_or_replace, "opening the terrain file");
  });
  EXPECT_EQ(end.status, prep::kExitError);
  EXPECT_NE(end.report.find(path("ZEFF")), std::string::npos) << end.report;

  zeff.close();
  // Closing releases the path, and an object whose earlier attempts failed can still open it.
  EXPECT_TRUE(terrain.open(path("ZEFF"), OpenMode::create_or_replace));
}

TEST_F(RecordFileTest, AMissingFileDoesNotOpenForReading) {
  RecordFile in;
  // Opening for reading must not create the file, or the second attempt below would succeed.
  EXPECT_FALSE(in.open(path("missing"), OpenMode::read_existing));
  const prep::RunEnd end =
      run_end_of([&] { in.open_or_end(path("missing"), OpenMode::read_existing, "test"); });
  EXPECT_EQ(end.status, prep::kExitError);
}

}  // namespace
