// Record-framed binary files: a sequence of records, each a 4-byte
// little-endian length L, L data bytes and L again. Data are 32-bit
// little-endian IEEE reals or two's-complement integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "prep/util/files.hpp"

namespace prep {

// Bytes of one part of a record (an array or a single value).
struct RecordPart {
  const void* data;
  std::size_t bytes;
  RecordPart(std::span<const float> v) : data(v.data()), bytes(v.size_bytes()) {}
  RecordPart(std::span<const std::int32_t> v) : data(v.data()), bytes(v.size_bytes()) {}
};

// A destination of a record read.
struct RecordDest {
  void* data;
  std::size_t bytes;
  RecordDest(std::span<float> v) : data(v.data()), bytes(v.size_bytes()) {}
  RecordDest(std::span<std::int32_t> v) : data(v.data()), bytes(v.size_bytes()) {}
};

class RecordFile {
 public:
  // Opens `path` (blanks trimmed). false on failure, with the reason in `why`.
  bool open(std::string_view path, OpenMode mode, std::string* why = nullptr);
  // As open(), ending the run with the input and output error end on failure.
  void open_or_end(std::string_view path, OpenMode mode, std::string_view operation);
  void close();
  bool is_open() const { return file_.is_open(); }
  const std::string& path() const { return file_.path(); }

  // Appends one record holding all parts in order.
  void write_record(std::initializer_list<RecordPart> parts);
  // Fills the destinations in order from the next record; a record shorter
  // than they ask, or the end of the file, ends the run. The rest of a longer
  // record is passed over.
  void read_record(std::initializer_list<RecordDest> dests);

  // Number of records read or written so far.
  std::int64_t record_count() const { return records_; }

 private:
  File file_;
  std::int64_t records_ = 0;
};

}  // namespace prep
