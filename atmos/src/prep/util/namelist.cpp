// Placeholder: the configuration group reader is being written.
#include "prep/util/namelist.hpp"

namespace prep {

GroupKey group_key(std::string_view name, std::int32_t& member) {
  return GroupKey{name, KeyType::integer, 1, 0, [&member](std::int32_t) -> void* { return &member; }};
}
GroupKey group_key(std::string_view name, float& member) {
  return GroupKey{name, KeyType::real, 1, 0, [&member](std::int32_t) -> void* { return &member; }};
}
GroupKey group_key(std::string_view name, bool& member) {
  return GroupKey{name, KeyType::logical, 1, 0, [&member](std::int32_t) -> void* { return &member; }};
}

bool ConfigFile::open(std::string_view path, std::string* why) {
  return file_.open(path, OpenMode::read_existing, why);
}
void ConfigFile::close() { file_.close(); }
bool ConfigFile::read_group(std::string_view, std::span<const GroupKey>) { return false; }

}  // namespace prep
