// Splitting captured output into lines.
#pragma once

#include <string>
#include <vector>

namespace prep::test {

// The lines of `text` without their line feeds.
inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::string::size_type b = 0;
  while (b < text.size()) {
    const auto e = text.find('\n', b);
    if (e == std::string::npos) {
      out.push_back(text.substr(b));
      break;
    }
    out.push_back(text.substr(b, e - b));
    b = e + 1;
  }
  return out;
}

}  // namespace prep::test
