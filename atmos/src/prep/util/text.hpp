// Fixed-length character texts of the shared records.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace prep {

// A text member of N characters. It holds zero bytes until a configuration
// group assigns it; an assigned text is padded with blanks to its full length.
template <std::size_t N>
struct Text {
  std::array<char, N> c{};

  static constexpr std::size_t size() { return N; }
  std::string_view view() const { return {c.data(), N}; }

  // Assigns `s`, cut to N characters or padded with blanks.
  void assign(std::string_view s) {
    std::size_t n = s.size() < N ? s.size() : N;
    for (std::size_t i = 0; i < n; ++i) c[i] = s[i];
    for (std::size_t i = n; i < N; ++i) c[i] = ' ';
  }
};

// `s` without its leading and trailing blanks.
inline std::string_view trim_blanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

// `s` without its trailing blanks.
inline std::string_view trim_trailing(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && s[e - 1] == ' ') --e;
  return s.substr(0, e);
}

}  // namespace prep
