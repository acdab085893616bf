// Collects the log of a test instead of writing it to standard output.
#pragma once

#include <string>
#include <vector>

#include "prep/util/log.hpp"
#include "support/lines.hpp"

namespace prep::test {

class LogCapture {
 public:
  LogCapture() { log_capture(&text_); }
  ~LogCapture() { log_capture(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

  // The lines without their line feeds.
  std::vector<std::string> lines() const { return split_lines(text_); }

 private:
  std::string text_;
};

}  // namespace prep::test
