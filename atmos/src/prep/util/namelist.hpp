// The configuration group reader.
//
// A configuration file holds groups: a start line "&name" or "$name", then
// items "key = value, ..." over any number of lines, then an end marker /, &
// or $. read_group() searches forward from the current position for a group
// and assigns its items, item by item, to the members its keys name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "prep/util/files.hpp"
#include "prep/util/text.hpp"

namespace prep {

enum class KeyType : std::uint8_t { integer, real, logical, text };

// One key of a group table.
struct GroupKey {
  std::string_view name;
  KeyType type;
  std::int32_t count = 1;   // elements, numbered from 1
  std::int32_t length = 0;  // characters of a text key
  // Address of element `index` (1..count): std::int32_t*, float*, bool* or,
  // for a text key, the first of its `length` characters.
  std::function<void*(std::int32_t index)> element;
};

GroupKey group_key(std::string_view name, std::int32_t& member);
GroupKey group_key(std::string_view name, float& member);
GroupKey group_key(std::string_view name, bool& member);
template <std::size_t N>
GroupKey group_key(std::string_view name, Text<N>& member) {
  return GroupKey{name, KeyType::text, 1, static_cast<std::int32_t>(N),
                  [&member](std::int32_t) -> void* { return member.c.data(); }};
}

// A text file of configuration groups, open for reading.
class ConfigFile {
 public:
  // Opens an existing file; false when it cannot be opened.
  bool open(std::string_view path, std::string* why = nullptr);
  void close();
  bool is_open() const { return file_.is_open(); }

  // Searches for `group` from the current position and reads its items.
  // Returns true when the group was found and read, false when the end of the
  // file came before its start or before its end marker (the items read so
  // far stay assigned). Every other fault ends the run with the input and
  // output error end, naming the file, the line and what was wrong.
  bool read_group(std::string_view group, std::span<const GroupKey> keys);

  const std::string& path() const { return file_.path(); }

 private:
  File file_;
  std::string text_;      // the whole file
  std::size_t pos_ = 0;   // start of the next line to read
  std::int32_t line_ = 0; // number of the last line read
};

}  // namespace prep
