// The log: every message of the program is a line on standard output.
//
// Two kinds of lines: free-form prints (a list of values written with default
// widths, wrapped at 79 characters) and fixed-layout writes (a field layout in
// the notation I8, F5.1, I2.2, A1, 3X, "text", 22(F5.0,1X)). All output goes
// through one buffered writer; a failure to write standard output ends the run
// with the input and output error end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "prep/util/text.hpp"

namespace prep {

// One value handed to the log writer: a 32-bit integer, a 32-bit real, a
// logical value or a text (written with all its characters).
class LogItem {
 public:
  enum class Kind : std::uint8_t { integer, real, logical, text };

  LogItem(std::int32_t v) : kind_(Kind::integer), i_(v) {}
  LogItem(float v) : kind_(Kind::real), r_(v) {}
  LogItem(bool v) : kind_(Kind::logical), b_(v) {}
  LogItem(std::string_view v) : kind_(Kind::text), t_(v) {}
  LogItem(const char* v) : kind_(Kind::text), t_(v) {}
  LogItem(const std::string& v) : kind_(Kind::text), t_(v) {}
  template <std::size_t N>
  LogItem(const Text<N>& v) : kind_(Kind::text), t_(v.view()) {}
  // Reals of the program are 32-bit: a double or a wider integer is a mistake.
  LogItem(double) = delete;
  LogItem(long) = delete;
  LogItem(unsigned long) = delete;
  LogItem(long long) = delete;
  LogItem(unsigned long long) = delete;

  Kind kind() const { return kind_; }
  std::int32_t integer() const { return i_; }
  float real() const { return r_; }
  bool logical() const { return b_; }
  std::string_view text() const { return t_; }

 private:
  Kind kind_;
  std::int32_t i_ = 0;
  float r_ = 0.0f;
  bool b_ = false;
  std::string_view t_;
};

// Free-form print: writes the items as one or more lines.
void log_print(std::initializer_list<LogItem> items);
void log_print(std::span<const LogItem> items);
// As log_print, returning the lines it wrote, each with its line feed: the
// message of a failure, which also goes to standard error.
std::string log_print_text(std::initializer_list<LogItem> items);

// A fixed field layout, parsed once.
class LogLayout {
 public:
  explicit LogLayout(std::string_view notation);
  ~LogLayout();
  LogLayout(LogLayout&&) noexcept;
  LogLayout& operator=(LogLayout&&) noexcept;

  struct Node;  // parsed form, known only to the writer
  const Node& root() const { return *root_; }

 private:
  std::unique_ptr<Node> root_;
};

// Fixed-layout write of the values (one per data field, in order).
void log_write(const LogLayout& layout, std::initializer_list<LogItem> values = {});
void log_write(const LogLayout& layout, std::span<const LogItem> values);
void log_write(const LogLayout& layout, std::span<const float> values);

// The same layout written into a text: the characters of the first line.
std::string format_layout(const LogLayout& layout, std::initializer_list<LogItem> values);

// The text of a real in a free-form line (15 characters) and of a field Fw.d.
std::string format_free_real(float x);
std::string format_fixed_real(float x, int w, int d);

// Writes everything held in the buffer to standard output; false when the
// write failed.
bool log_flush();

// Tests: collect the log into `sink` instead of standard output (nullptr
// restores standard output).
void log_capture(std::string* sink);

}  // namespace prep
