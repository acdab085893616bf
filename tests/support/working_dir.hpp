// Runs a test inside a fresh working directory, for code that opens files by
// bare name ("ZOVIN", "ZEFF", ...).
#pragma once

#include <filesystem>

#include "support/program_run.hpp"

namespace prep::test {

class InScratchDir {
 public:
  InScratchDir() : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  ~InScratchDir() { std::filesystem::current_path(old_); }
  InScratchDir(const InScratchDir&) = delete;
  InScratchDir& operator=(const InScratchDir&) = delete;

  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  ScratchDir dir_;
  std::filesystem::path old_;
};

}  // namespace prep::test
