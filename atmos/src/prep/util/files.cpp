/*
 * Opens and closes C streams while keeping one set, shared by every File object in the process, of
 * the paths now open. A successful open adds its trimmed path to the set and closing removes it,
 * so the path can then be opened again. An explicit close ends the run when it fails; a close made
 * by the destructor or by move assignment records a report instead, which take_close_failure hands
 * over and clears.
 */
#include "prep/util/files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "prep/util/run_end.hpp"
#include "prep/util/text.hpp"

namespace prep {
namespace {

// Paths are compared as text, so two spellings of one file, such as a and ./a, count as different.
std::set<std::string>& open_paths() {
  static std::set<std::string> paths;
  return paths;
}

std::string& close_failure() {
  static std::string report;
  return report;
}

}  // namespace

File::~File() { close_quietly(); }

// The moved-from object keeps a null stream, so its destructor closes nothing and the path stays
// in the set.
File::File(File&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close_quietly();
    stream_ = std::exchange(other.stream_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

bool File::open(std::string_view path, OpenMode mode, std::string* why) {
  auto fail = [&](std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return false;
  };
  if (is_open()) return fail("the file handle is already in use");
  std::string_view p = trim_blanks(path);
  if (p.empty()) return fail("the path is empty or blank");
  if (p.find('\0') != std::string_view::npos) return fail("the path holds no text");
  std::string name(p);
  // Tested before fopen, because opening for writing would already have emptied the file.
  if (open_paths().count(name) != 0) return fail("the file is already open");
  std::FILE* f = std::fopen(name.c_str(), mode == OpenMode::read_existing ? "rb" : "wb");
  if (f == nullptr) return fail(std::strerror(errno));
  stream_ = f;
  path_ = std::move(name);
  open_paths().insert(path_);
  return true;
}

void File::open_or_end(std::string_view path, OpenMode mode, std::string_view operation) {
  std::string why;
  if (!open(path, mode, &why)) {
    io_error_end(operation, trim_blanks(path), "cannot open the file: " + why);
  }
}

void File::close() {
  if (!is_open()) return;
  std::FILE* f = std::exchange(stream_, nullptr);
  open_paths().erase(path_);
  const bool ok = std::fflush(f) == 0 && std::ferror(f) == 0;
  // Saved before fclose can overwrite errno, so a failed flush is reported with its own reason.
  const int err = errno;
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) io_error_end("closing a file", path_, std::strerror(err));
}

void File::close_quietly() {
  if (!is_open()) return;
  std::FILE* f = std::exchange(stream_, nullptr);
  open_paths().erase(path_);
  const bool ok = std::fflush(f) == 0 && std::ferror(f) == 0;
  const int err = errno;
  if (std::fclose(f) != 0 || !ok) {
    // Only the first failure is kept until it is taken.
    if (close_failure().empty()) {
      close_failure() = "rarered: input/output error while closing a file at the end of the run\n"
                        "  file: " + path_ + "\n  error: " + std::strerror(err) + "\n";
    }
  }
}

bool file_exists(std::string_view path) {
  std::string name(trim_trailing(path));
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

std::string take_close_failure() { return std::exchange(close_failure(), std::string()); }

}  // namespace prep
