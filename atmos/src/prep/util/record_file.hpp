// Record-framed binary files: a sequence of records, each a 4-byte
// little-endian length L, L data bytes and L again. Data are 32-bit
// little-endian IEEE reals or two's-complement integers.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "prep/util/files.hpp"

namespace prep {

// Largest number of data bytes a record may hold (2^31 - 9): the record,
// with its two lengths, then still fits a signed 32-bit byte count.
inline constexpr std::int64_t kMaxRecordBytes = 2147483639;

// A contiguous range of 32-bit reals or integers (std::span, std::array,
// std::vector, ...), the only data a record holds.
template <class R>
concept RecordValues = std::ranges::contiguous_range<R> && std::ranges::sized_range<R> &&
    (std::same_as<std::ranges::range_value_t<R>, float> ||
     std::same_as<std::ranges::range_value_t<R>, std::int32_t>);

// Such a range to be written, and one whose elements a read can fill.
template <class R>
concept RecordSource = RecordValues<const R&>;
template <class R>
concept RecordSink =
    RecordValues<R> && !std::is_const_v<std::remove_reference_t<std::ranges::range_reference_t<R>>>;

// Bytes of one part of a record (an array or a single value).
struct RecordPart {
  const void* data;
  std::size_t bytes;
  template <RecordSource R>
  RecordPart(const R& v)
      : data(std::ranges::data(v)),
        bytes(std::ranges::size(v) * sizeof(std::ranges::range_value_t<R>)) {}
};

// A destination of a record read.
struct RecordDest {
  void* data;
  std::size_t bytes;
  template <RecordSink R>
  RecordDest(R&& v)
      : data(std::ranges::data(v)),
        bytes(std::ranges::size(v) * sizeof(std::ranges::range_value_t<R>)) {}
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
  // than they ask or the end of the file ends the run. The rest of a longer
  // record and the trailing length are passed over.
  void read_record(std::initializer_list<RecordDest> dests);

  // Number of records read or written so far.
  std::int64_t record_count() const { return records_; }

 private:
  File file_;
  std::int64_t records_ = 0;
};

}  // namespace prep
