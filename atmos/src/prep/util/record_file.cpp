#include "prep/util/record_file.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "prep/util/array.hpp"
#include "prep/util/run_end.hpp"

namespace prep {
namespace {

constexpr bool kHostIsBigEndian = std::endian::native == std::endian::big;
static_assert(kHostIsBigEndian || std::endian::native == std::endian::little,
              "record files need a little- or big-endian host");

// Every datum of a record is a 4-byte word; on a big-endian host each word
// is reversed between its memory form and its file form.
void swap_words(unsigned char* p, std::size_t bytes) {
  for (std::size_t i = 0; i + 4 <= bytes; i += 4) {
    std::swap(p[i], p[i + 3]);
    std::swap(p[i + 1], p[i + 2]);
  }
}

// Writes `bytes` bytes of 4-byte words in little-endian order; false when the
// system refuses them.
bool write_words(std::FILE* f, const void* data, std::size_t bytes) {
  if (!kHostIsBigEndian) return std::fwrite(data, 1, bytes, f) == bytes;
  // Swapped in pieces, so that a large array needs no second full copy.
  const auto* from = static_cast<const unsigned char*>(data);
  Array<unsigned char> piece(static_cast<std::int64_t>(std::min<std::size_t>(bytes, 1 << 16)));
  for (std::size_t done = 0; done < bytes;) {
    const std::size_t n = std::min(piece.size(), bytes - done);
    std::memcpy(piece.data(), from + done, n);
    swap_words(piece.data(), n);
    if (std::fwrite(piece.data(), 1, n, f) != n) return false;
    done += n;
  }
  return true;
}

void encode_length(std::int32_t n, unsigned char out[4]) {
  const auto u = static_cast<std::uint32_t>(n);
  for (int b = 0; b < 4; ++b) out[b] = static_cast<unsigned char>(u >> (8 * b));
}

std::int32_t decode_length(const unsigned char in[4]) {
  std::uint32_t u = 0;
  for (int b = 0; b < 4; ++b) u |= static_cast<std::uint32_t>(in[b]) << (8 * b);
  return static_cast<std::int32_t>(u);
}

std::string record_text(std::int64_t record) {
  return "record " + std::to_string(record);
}

// What went wrong with a read that came back short: the end of the file or an
// error of the operating system.
std::string short_read_reason(std::FILE* f, std::int64_t record, const char* where) {
  if (std::ferror(f) != 0) return record_text(record) + ": " + std::strerror(errno);
  return std::string("end of file ") + where + " " + record_text(record);
}

}  // namespace

bool RecordFile::open(std::string_view path, OpenMode mode, std::string* why) {
  if (!file_.open(path, mode, why)) return false;
  records_ = 0;
  return true;
}

void RecordFile::open_or_end(std::string_view path, OpenMode mode, std::string_view operation) {
  file_.open_or_end(path, mode, operation);
  records_ = 0;
}

void RecordFile::close() {
  file_.close();
}

void RecordFile::write_record(std::initializer_list<RecordPart> parts) {
  constexpr std::string_view kOperation = "writing a record";
  const std::int64_t record = records_ + 1;
  if (!is_open()) io_error_end(kOperation, path(), record_text(record) + ": the file is not open");

  std::int64_t total = 0;
  for (const RecordPart& part : parts) total += static_cast<std::int64_t>(part.bytes);
  if (total > kMaxRecordBytes) {
    io_error_end(kOperation, path(),
                 record_text(record) + " would hold " + std::to_string(total) +
                     " bytes, more than a record can hold");
  }

  std::FILE* f = file_.stream();
  auto refused = [&]() {
    io_error_end(kOperation, path(), record_text(record) + ": " + std::strerror(errno));
  };
  unsigned char length[4];
  encode_length(static_cast<std::int32_t>(total), length);
  if (std::fwrite(length, 1, 4, f) != 4) refused();
  for (const RecordPart& part : parts) {
    if (part.bytes != 0 && !write_words(f, part.data, part.bytes)) refused();
  }
  if (std::fwrite(length, 1, 4, f) != 4) refused();
  // Flushed at once so that a refused write (a full disk) is reported with its
  // record instead of surfacing later at the close.
  if (std::fflush(f) != 0) refused();
  records_ = record;
}

void RecordFile::read_record(std::initializer_list<RecordDest> dests) {
  constexpr std::string_view kOperation = "reading a record";
  const std::int64_t record = records_ + 1;
  if (!is_open()) io_error_end(kOperation, path(), record_text(record) + ": the file is not open");
  std::FILE* f = file_.stream();

  unsigned char length[4];
  const std::size_t got = std::fread(length, 1, 4, f);
  if (got == 0 && std::feof(f) != 0) {
    io_error_end(kOperation, path(), "end of file at the start of " + record_text(record));
  }
  if (got != 4) io_error_end(kOperation, path(), short_read_reason(f, record, "inside"));
  const std::int32_t bytes = decode_length(length);
  if (bytes < 0 || bytes > kMaxRecordBytes) {
    io_error_end(kOperation, path(),
                 record_text(record) + " is corrupt: its length is " + std::to_string(bytes));
  }

  std::int64_t asked = 0;
  for (const RecordDest& dest : dests) asked += static_cast<std::int64_t>(dest.bytes);
  if (asked > bytes) {
    io_error_end(kOperation, path(),
                 record_text(record) + " holds " + std::to_string(bytes) + " bytes, " +
                     std::to_string(asked) + " asked");
  }

  // The asked bytes come in with one read: straight into a single destination,
  // through one staging buffer when the record fills several.
  auto read_all = [&](void* to, std::size_t n) {
    if (n != 0 && std::fread(to, 1, n, f) != n) {
      io_error_end(kOperation, path(), short_read_reason(f, record, "inside"));
    }
    if (kHostIsBigEndian) swap_words(static_cast<unsigned char*>(to), n);
  };
  if (dests.size() == 1) {
    read_all(dests.begin()->data, dests.begin()->bytes);
  } else if (asked > 0) {
    Array<unsigned char> staging(asked);
    read_all(staging.data(), static_cast<std::size_t>(asked));
    std::size_t at = 0;
    for (const RecordDest& dest : dests) {
      if (dest.bytes != 0) std::memcpy(dest.data, staging.data() + at, dest.bytes);
      at += dest.bytes;
    }
  }

  // The rest of the data and the trailing length are passed over; the
  // trailing length is read, not compared, so that a file cut inside it still
  // ends the run as a record cut short.
  const std::int64_t rest = bytes - asked;
  if (rest > 0 && std::fseek(f, static_cast<long>(rest), SEEK_CUR) != 0) {
    io_error_end(kOperation, path(), record_text(record) + ": " + std::strerror(errno));
  }
  if (std::fread(length, 1, 4, f) != 4) {
    io_error_end(kOperation, path(), short_read_reason(f, record, "inside"));
  }
  records_ = record;
}

}  // namespace prep
