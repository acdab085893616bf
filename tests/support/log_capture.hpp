// Collects the log of a test instead of writing it to standard output.
#pragma once

#include <string>
#include <vector>

#include "prep/util/log.hpp"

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
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::string::size_type b = 0;
    while (b < text_.size()) {
      const auto e = text_.find('\n', b);
      if (e == std::string::npos) {
        out.push_back(text_.substr(b));
        break;
      }
      out.push_back(text_.substr(b, e - b));
      b = e + 1;
    }
    return out;
  }

 private:
  std::string text_;
};

}  // namespace prep::test
