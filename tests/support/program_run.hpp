// Runs the built program in a working directory and collects what it wrote.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/lines.hpp"

namespace prep::test {

// A fresh directory under the system's temporary directory, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("rarered-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct ProgramResult {
  int status = -1;
  std::string out;  // standard output: the log
  std::string err;  // standard error
  std::vector<std::string> log_lines() const { return split_lines(out); }
};

// Limits of one run; 0 leaves a limit unset.
struct RunLimits {
  int seconds = 0;                  // the run is killed after this time (status 124)
  long long address_space_kib = 0;  // the process's address space
};

// Runs `exe` with `dir` as working directory, no arguments. With
// `standard_output` given (a device such as /dev/full), standard output goes
// there instead of being collected, and `out` stays empty.
inline ProgramResult run_in(const std::filesystem::path& exe, const std::filesystem::path& dir,
                            const RunLimits& limits = {},
                            const std::filesystem::path& standard_output = {}) {
  const std::filesystem::path out = standard_output.empty() ? dir / ".stdout" : standard_output;
  const std::filesystem::path err = dir / ".stderr";
  std::string cmd = "cd '" + dir.string() + "' && ";
  if (limits.address_space_kib > 0) {
    cmd += "ulimit -v " + std::to_string(limits.address_space_kib) + " && ";
  }
  if (limits.seconds > 0) cmd += "timeout " + std::to_string(limits.seconds) + " ";
  cmd += "'" + exe.string() + "' > '" + out.string() + "' 2> '" + err.string() + "' < /dev/null";
  const int raw = std::system(cmd.c_str());
  ProgramResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (standard_output.empty()) {
    r.out = read_file(out);
    std::filesystem::remove(out);
  }
  r.err = read_file(err);
  std::filesystem::remove(err);
  return r;
}

// Runs the case generator `make_case` (at `exe`) to write a case into `dir`
// with the given options; returns its exit status.
inline int make_case_in(const std::filesystem::path& exe, const std::filesystem::path& dir,
                        const std::string& options) {
  const std::string cmd =
      "'" + exe.string() + "' '" + dir.string() + "' " + options + " > /dev/null";
  const int raw = std::system(cmd.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace prep::test
