// Opening files by path, with the rules that hold for every file the program
// opens: the path is used without its leading and trailing blanks, a path of
// blanks only cannot be opened, and a file that is open cannot be opened a
// second time under the same path.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace prep {

enum class OpenMode {
  read_existing,      // the file must exist
  create_or_replace,  // created when missing, emptied when it exists
};

class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Opens `path` (blanks trimmed). On failure returns false and, when `why`
  // is given, says why; the caller decides whether that ends the run.
  bool open(std::string_view path, OpenMode mode, std::string* why = nullptr);
  // As open(), ending the run with the input and output error end on failure.
  void open_or_end(std::string_view path, OpenMode mode, std::string_view operation);
  // Flushes and closes; a failure ends the run with the input and output error end.
  void close();

  bool is_open() const { return stream_ != nullptr; }
  std::FILE* stream() const { return stream_; }
  const std::string& path() const { return path_; }

 private:
  void close_quietly();  // used by the destructor during unwinding

  std::FILE* stream_ = nullptr;
  std::string path_;
};

// Whether a file named `path` (trailing blanks removed) exists.
bool file_exists(std::string_view path);

// The report of a close that failed while the run was being unwound (empty
// when none failed); reading it clears it.
std::string take_close_failure();

}  // namespace prep
