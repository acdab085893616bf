// Placeholder: the record file helper is being written.
#include "prep/util/record_file.hpp"

namespace prep {

bool RecordFile::open(std::string_view path, OpenMode mode, std::string* why) {
  return file_.open(path, mode, why);
}
void RecordFile::open_or_end(std::string_view path, OpenMode mode, std::string_view operation) {
  file_.open_or_end(path, mode, operation);
}
void RecordFile::close() { file_.close(); }
void RecordFile::write_record(std::initializer_list<RecordPart>) {}
void RecordFile::read_record(std::initializer_list<RecordDest>) {}

}  // namespace prep
