/*
 * Turns lists of values into log lines, either free-form or through a parsed field layout, and
 * gathers them in one process-wide buffer ahead of standard output. Both routes end in emit_line,
 * which appends to that buffer or, during a capture, to a test's string; format_layout instead
 * returns its line to the caller. A layout is parsed once into a tree of nodes, which LayoutWriter
 * walks for each write, taking the values in order. Text below the flush threshold stays in memory
 * until log_flush is called, so a run has to flush before it exits. Buffer and sink are shared
 * without a lock, so logging belongs to one thread at a time.
 */
#include "prep/util/log.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "prep/util/numeric.hpp"
#include "prep/util/run_end.hpp"

namespace prep {
namespace {

// ---------------------------------------------------------------------------
// Output: one buffer in front of standard output (or a test's capture string).

constexpr std::size_t kFlushThreshold = 1 << 16;

// A function-local static is built on first use, so logging also works from constructors of static
// objects in other units.
std::string& out_buffer() {
  static std::string buf;
  return buf;
}

// Returns a reference so that log_capture can replace the pointer; null means standard output. The
// string belongs to the caller and must outlive the capture.
std::string*& capture_sink() {
  static std::string* sink = nullptr;
  return sink;
}

bool write_stdout(std::string& buf) {
  if (buf.empty()) return true;
  const std::size_t want = buf.size();
  const std::size_t n = std::fwrite(buf.data(), 1, want, stdout);
  // Emptied whether or not the write succeeded, so that a later flush does not send the same text
  // again.
  buf.clear();
  // A short fwrite skips the fflush, which leaves errno as the failed write set it for the message
  // in emit_line.
  return n == want && std::fflush(stdout) == 0;
}

// Appends one finished line (without its line feed).
void emit_line(std::string_view line) {
  if (std::string* sink = capture_sink()) {
    sink->append(line);
    sink->push_back('\n');
    return;
  }
  std::string& buf = out_buffer();
  buf.append(line);
  buf.push_back('\n');
  // Tested after the line feed is in, so a write to standard output holds whole lines and the
  // buffer may pass the threshold by part of a line.
  if (buf.size() >= kFlushThreshold && !write_stdout(buf)) {
    io_error_end("writing the log", "standard output", std::strerror(errno));
  }
}

// ---------------------------------------------------------------------------
// Exact decimal digits of a float and rounding half away from zero.

// Magnitude of x as exact decimal digits split at the decimal point, rounded
// half away from zero to `decimals` digits after the point.
struct Decimal {
  std::string whole;  // no leading zeros; "0" when the whole part is 0
  std::string frac;   // exactly `decimals` digits
};

// Prints the exact value first and rounds the digit string afterwards, because to_chars with fewer
// digits would round ties to even. 2.5 with 0 decimals gives "3", and 0.125 with 2 decimals gives
// "0" and "13". The sign is dropped, and x must be finite, which the callers check beforehand.
Decimal round_fixed(float x, int decimals) {
  const double m = std::fabs(static_cast<double>(x));
  // A float's value needs at most 23 - exponent fraction digits to be exact.
  int exact = 0;
  if (m != 0.0) {
    const int e = std::ilogb(m);
    // The lowest bit of a 24-bit significand is worth 2^(e-23), and 2^-n has n fraction digits:
    // 0.1f has e = -4 and needs 27.
    exact = e >= 23 ? 0 : 23 - e;
    // Loses nothing: the smallest float is 2^-149 and needs 149 digits, although the formula gives
    // 172 for it.
    if (exact > 160) exact = 160;
  }
  const int prec = exact > decimals ? exact : decimals;
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, m, std::chars_format::fixed, prec);
  std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t dot = s.find('.');
  std::string whole(s.substr(0, dot));
  std::string frac = dot == std::string_view::npos ? std::string() : std::string(s.substr(dot + 1));
  // As the digits are exact, the first dropped digit alone decides: it is 5 or more exactly when
  // the dropped part is at least one half.
  const bool up =
      static_cast<int>(frac.size()) > decimals && frac[static_cast<std::size_t>(decimals)] >= '5';
  frac.resize(static_cast<std::size_t>(decimals), '0');
  // The carry runs through whole and fraction as one string. 9.96 to one decimal gives "99", which
  // becomes "00", then "100", and is split again into "10" and "0".
  if (up) {
    std::string digits = whole + frac;
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') {
      digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i < 0) {
      digits = "1" + digits;
    } else {
      ++digits[static_cast<std::size_t>(i)];
    }
    // The split counts from the right, since a carry can lengthen the whole part but not the
    // fraction.
    whole = digits.substr(0, digits.size() - frac.size());
    frac = digits.substr(digits.size() - frac.size());
  }
  std::size_t nz = 0;
  while (nz + 1 < whole.size() && whole[nz] == '0') ++nz;
  whole.erase(0, nz);
  if (whole.empty()) whole = "0";
  return {whole, frac};
}

// Exponent form with 8 significant digits: d.dddddddE+xx.
std::string exponent_form(float x) {
  const double m = std::fabs(static_cast<double>(x));
  char buf[400];
  // 160 fraction digits hold any float exactly, so the rounding below sees true digits, as in
  // round_fixed.
  const auto res = std::to_chars(buf, buf + sizeof buf, m, std::chars_format::scientific, 160);
  std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t epos = s.find('e');
  int exp10 = 0;
  // from_chars does not accept a leading plus sign, so it is stepped over; a minus sign is left
  // for it to read.
  std::from_chars(s.data() + epos + 1 + (s[epos + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
  // digits: the leading digit and the fraction digits.
  std::string digits;
  digits.push_back(s[0]);
  digits.append(s.substr(2, epos - 2));
  const bool up = digits.size() > 8 && digits[8] >= '5';
  digits.resize(8, '0');
  if (up) {
    int i = 7;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') {
      digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    // All eight digits were 9: the value becomes 1.0000000 and the exponent rises by one, so the
    // number of digits stays the same.
    if (i < 0) {
      digits = "1" + digits;
      digits.resize(8);
      ++exp10;
    } else {
      ++digits[static_cast<std::size_t>(i)];
    }
  }
  std::string out;
  if (std::signbit(x)) out.push_back('-');
  out.push_back(digits[0]);
  out.push_back('.');
  out.append(digits, 1, 7);
  out.push_back('E');
  out.push_back(exp10 < 0 ? '-' : '+');
  const int a = exp10 < 0 ? -exp10 : exp10;
  if (a < 10) out.push_back('0');
  out.append(std::to_string(a));
  return out;
}

std::string right_align(std::string_view s, std::size_t width) {
  std::string out;
  if (s.size() < width) out.assign(width - s.size(), ' ');
  out.append(s);
  return out;
}

std::string non_finite(float x) {
  if (std::isnan(x)) return "NaN";
  return std::signbit(x) ? "-Infinity" : "Infinity";
}

// Formats v right-aligned in w characters with at least m digits; the minus sign counts towards w
// but not towards m. 5 with w = 2, m = 2 gives "05", -5 with w = 3 gives "-05", and 100 with w = 2
// gives "**".
std::string format_integer(std::int32_t v, int w, int m) {
  // Negated in 64 bits, because -2147483648 has no positive counterpart in 32 bits.
  std::string digits =
      std::to_string(static_cast<std::int64_t>(v) < 0 ? -static_cast<std::int64_t>(v)
                                                      : static_cast<std::int64_t>(v));
  if (m > 0 && static_cast<int>(digits.size()) < m) {
    digits = std::string(static_cast<std::size_t>(m) - digits.size(), '0') + digits;
  }
  if (v < 0) digits = "-" + digits;
  if (static_cast<int>(digits.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return right_align(digits, static_cast<std::size_t>(w));
}

std::string free_field(const LogItem& item) {
  switch (item.kind()) {
    case LogItem::Kind::integer:
      return right_align(std::to_string(item.integer()), 12);
    case LogItem::Kind::real:
      return format_free_real(item.real());
    case LogItem::Kind::logical:
      return item.logical() ? " T" : " F";
    case LogItem::Kind::text:
      return std::string(item.text());
  }
  return {};
}

}  // namespace

// The result is 15 characters wide in both forms. Zero and magnitudes from 0.1 up to but not
// including 1e7 are written with seven significant digits in 11 columns, followed by four blanks;
// the rest take the exponent form.
std::string format_free_real(float x) {
  if (!std::isfinite(x)) return right_align(non_finite(x), 15);
  const float a = std::fabs(x);
  if (a == 0.0f || (a >= 0.1f && a < 1.0e7f)) {
    std::string body;
    if (a == 0.0f) {
      body = "0.000000";
    } else {
      int whole_digits = 0;
      // Counts the digits before the point: 123.456 gives 3, hence 4 decimals and "123.4560"; 0.5
      // gives 0 and "0.5000000"; 1234567 gives 7 and "1234567." with nothing after the point.
      for (float p = 1.0f; whole_digits < 8 && a >= p; p *= 10.0f) ++whole_digits;
      Decimal d = round_fixed(x, 7 - whole_digits);
      // Should rounding carry into a further whole digit, the value is formatted again with one
      // decimal fewer to keep seven digits.
      if (d.whole != "0" && static_cast<int>(d.whole.size()) > whole_digits) {
        d = round_fixed(x, 7 - static_cast<int>(d.whole.size()));
      }
      body = d.whole + "." + d.frac;
    }
    // signbit rather than a comparison with zero, so that negative zero keeps its sign.
    if (std::signbit(x)) body = "-" + body;
    return right_align(body, 11) + "    ";
  }
  return right_align(exponent_form(x), 15);
}

// Tries shorter spellings before giving up: infinity is cut to "Inf", and the zero before the
// point is dropped, so 0.5 with w = 2, d = 1 gives ".5". What still does not fit becomes w
// asterisks, never a cut number.
std::string format_fixed_real(float x, int w, int d) {
  const std::size_t width = static_cast<std::size_t>(w);
  if (!std::isfinite(x)) {
    std::string s = non_finite(x);
    if (s.size() > width) s = std::isnan(x) ? "NaN" : (std::signbit(x) ? "-Inf" : "Inf");
    if (s.size() > width) return std::string(width, '*');
    return right_align(s, width);
  }
  const Decimal dec = round_fixed(x, d);
  const std::string sign = std::signbit(x) ? "-" : "";
  std::string s = sign + dec.whole + "." + dec.frac;
  if (s.size() > width && dec.whole == "0") s = sign + "." + dec.frac;
  if (s.size() > width) return std::string(width, '*');
  return right_align(s, width);
}

// ---------------------------------------------------------------------------
// Free-form prints.

namespace {

// The lines of one free-form print, each handed to `line_done` without its
// line feed.
template <class LineDone>
void free_form(std::span<const LogItem> items, LineDone&& line_done) {
  constexpr std::size_t kLimit = 79;
  std::string line;
  std::size_t len = 0;  // characters on the current line, its leading blank included
  bool prev_text = false;
  bool first = true;
  for (const LogItem& item : items) {
    const bool is_text = item.kind() == LogItem::Kind::text;
    if (len > 0 && !(is_text && prev_text)) {
      // The line is exactly full, so the separator moves to the next line, which then begins with
      // two blanks instead of one.
      if (len + 1 > kLimit) {
        line_done(line);
        line.assign("  ");
        len = 2;
      } else {
        line.push_back(' ');
        len += 1;
      }
    }
    const std::string field = free_field(item);
    if (len == 0) {
      line.push_back(' ');
      line.append(field);
      len = field.size() + 1;
    } else if (len + field.size() > kLimit) {
      line_done(line);
      line.assign(" ");
      line.append(field);
      len = field.size() + 1;
    } else {
      line.append(field);
      len += field.size();
    }
    prev_text = is_text;
    first = false;
  }
  // A print without items still writes a line, holding one blank.
  if (first) line.assign(" ");
  line_done(line);
}

}  // namespace

void log_print(std::initializer_list<LogItem> items) {
  log_print(std::span<const LogItem>(items.begin(), items.size()));
}

void log_print(std::span<const LogItem> items) {
  free_form(items, emit_line);
}

std::string log_print_text(std::initializer_list<LogItem> items) {
  std::string text;
  // The same line goes to the log and into the result, so the two cannot differ.
  free_form(std::span<const LogItem>(items.begin(), items.size()), [&text](std::string_view line) {
    emit_line(line);
    text.append(line);
    text.push_back('\n');
  });
  return text;
}

// ---------------------------------------------------------------------------
// Fixed layouts.

struct LogLayout::Node {
  // For blanks, w is the number of blanks and repeat stays 1; for a list, repeat is the count in
  // front of the parenthesis.
  enum class Kind : std::uint8_t { list, literal, blanks, integer, real, text };
  Kind kind = Kind::list;
  int repeat = 1;
  int w = 0, m = 0, d = 0;  // field width, least digits, decimals (w = -1: A without width)
  std::string literal;
  std::vector<Node> children;  // of a list (the whole layout or a group in parentheses)
};

namespace {

using Node = LogLayout::Node;

// Does not return, so the parser may go on after a check as if the condition held.
[[noreturn]] void bad_layout(std::string_view notation, std::string_view why) {
  io_error_end("parsing a log layout", "(program text)",
               std::string(why) + " in layout: " + std::string(notation));
}

class LayoutParser {
 public:
  explicit LayoutParser(std::string_view s) : s_(s) {}

  Node parse() {
    Node root;
    parse_list(root.children, false);
    return root;
  }

 private:
  void skip_separators() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == ',')) ++pos_;
  }
  bool digit() const { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; }
  int number() {
    int v = 0;
    if (!digit()) bad_layout(s_, "a number is missing");
    while (digit()) v = v * 10 + (s_[pos_++] - '0');
    return v;
  }

  // Reads fields up to the end of the notation or, in a group, through its closing parenthesis,
  // recursing for nested groups. "22(F5.0,1X)" gives a list node with repeat 22 and two children:
  // a real with w = 5, d = 0 and one blank.
  void parse_list(std::vector<Node>& out, bool in_group) {
    for (;;) {
      skip_separators();
      if (pos_ >= s_.size()) {
        if (in_group) bad_layout(s_, "a group is not closed");
        return;
      }
      const char c = s_[pos_];
      if (c == ')') {
        if (!in_group) bad_layout(s_, "unbalanced parenthesis");
        ++pos_;
        return;
      }
      Node n;
      // Handled before a count is read, so a literal takes no count of its own; to repeat one, put
      // it in a group, as in 3('ab').
      if (c == '\'' || c == '"') {
        n.kind = Node::Kind::literal;
        n.literal = quoted(c);
        out.push_back(std::move(n));
        continue;
      }
      int count = 1;
      if (digit()) count = number();
      if (pos_ >= s_.size()) bad_layout(s_, "a field is missing");
      // Setting this bit turns an upper-case letter into lower case, so I8 and i8 mean the same.
      const char f = static_cast<char>(s_[pos_] | 0x20);
      ++pos_;
      if (s_[pos_ - 1] == '(') {
        n.kind = Node::Kind::list;
        n.repeat = count;
        parse_list(n.children, true);
      } else if (f == 'x') {
        n.kind = Node::Kind::blanks;
        n.w = count;
      } else if (f == 'i') {
        n.kind = Node::Kind::integer;
        n.repeat = count;
        n.w = number();
        if (pos_ < s_.size() && s_[pos_] == '.') {
          ++pos_;
          n.m = number();
        }
      } else if (f == 'f') {
        n.kind = Node::Kind::real;
        n.repeat = count;
        n.w = number();
        if (pos_ >= s_.size() || s_[pos_] != '.') bad_layout(s_, "F needs decimals");
        ++pos_;
        n.d = number();
      } else if (f == 'a') {
        n.kind = Node::Kind::text;
        n.repeat = count;
        n.w = digit() ? number() : -1;
      } else {
        bad_layout(s_, "unknown field");
      }
      out.push_back(std::move(n));
    }
  }

  std::string quoted(char q) {
    ++pos_;
    std::string lit;
    for (;;) {
      if (pos_ >= s_.size()) bad_layout(s_, "a literal is not closed");
      const char c = s_[pos_++];
      if (c == q) {
        // A doubled quote stands for one quote character: 'it''s' reads as it's.
        if (pos_ < s_.size() && s_[pos_] == q) {
          lit.push_back(q);
          ++pos_;
          continue;
        }
        return lit;
      }
      lit.push_back(c);
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

namespace {

// Writes values through a layout: one value per data field; the line ends
// when the values run out at a data field; at the end of the layout with
// values left a new line begins at the last top-level group.
struct LayoutWriter {
  using Getter = LogItem (*)(const void* values, std::size_t i);
  LayoutWriter(const Node& r, std::size_t n, Getter g, const void* v, bool first_only = false)
      : root(r), count(n), get(g), values(v), first_line_only(first_only) {}

  // The layout and the values are borrowed and must outlive the writer.
  const Node& root;
  std::size_t count;
  Getter get;
  const void* values;
  bool first_line_only;

  std::size_t next = 0;
  std::string line;
  std::size_t pending_blanks = 0;
  std::vector<std::string> lines;  // the lines of a write into a text

  enum class Flow { go_on, out_of_values };

  void end_line() {
    pending_blanks = 0;  // blanks at the very end of a line are not written
    if (first_line_only) {
      lines.push_back(line);
    } else {
      emit_line(line);
    }
    line.clear();
  }

  // Blanks are held back until something follows them, so that end_line can drop those at the end;
  // blanks inside a literal or a text field are kept.
  void put(std::string_view s) {
    line.append(pending_blanks, ' ');
    pending_blanks = 0;
    line.append(s);
  }

  // The layout decides the form: a real in an integer field goes through trunc_i32, an integer in
  // a real field is converted, and a non-text in a text field shows as "?". Text is right-aligned
  // or cut to its first w characters: "ab" in A5 gets three blanks in front.
  std::string field(const Node& n, const LogItem& v) {
    switch (n.kind) {
      case Node::Kind::integer: {
        std::int32_t i = v.kind() == LogItem::Kind::integer ? v.integer() : trunc_i32(v.real());
        return format_integer(i, n.w, n.m);
      }
      case Node::Kind::real: {
        float r = v.kind() == LogItem::Kind::real ? v.real() : static_cast<float>(v.integer());
        return format_fixed_real(r, n.w, n.d);
      }
      case Node::Kind::text: {
        std::string_view t = v.kind() == LogItem::Kind::text ? v.text() : std::string_view("?");
        if (n.w < 0) return std::string(t);
        const std::size_t w = static_cast<std::size_t>(n.w);
        if (t.size() >= w) return std::string(t.substr(0, w));
        return std::string(w - t.size(), ' ') + std::string(t);
      }
      default:
        return {};
    }
  }

  Flow walk(const std::vector<Node>& list, std::size_t start) {
    for (std::size_t idx = start; idx < list.size(); ++idx) {
      const Node& n = list[idx];
      for (int r = 0; r < n.repeat; ++r) {
        switch (n.kind) {
          case Node::Kind::literal:
            put(n.literal);
            break;
          case Node::Kind::blanks:
            pending_blanks += static_cast<std::size_t>(n.w);
            break;
          case Node::Kind::list:
            if (walk(n.children, 0) == Flow::out_of_values) return Flow::out_of_values;
            break;
          default:
            // Stops only on reaching a data field, so literals after the last value are still
            // written: "I2,' m',I2" with the single value 5 gives " 5 m".
            if (next >= count) return Flow::out_of_values;
            put(field(n, get(values, next)));
            ++next;
            break;
        }
      }
    }
    return Flow::go_on;
  }

  // "I4,2(F5.1)" with five values writes three on the first line, then restarts at the group with
  // its full repeat count and writes the other two. Without a group the whole layout starts again.
  void run() {
    const std::vector<Node>& top = root.children;
    std::size_t restart = 0;
    for (std::size_t i = 0; i < top.size(); ++i) {
      if (top[i].kind == Node::Kind::list) restart = i;
    }
    std::size_t start = 0;
    for (;;) {
      const std::size_t before = next;
      const Flow f = walk(top, start);
      end_line();
      // The last test ends a layout that has no data fields, which would otherwise repeat forever
      // while values are left.
      if (f == Flow::out_of_values || next >= count || next == before) return;
      if (first_line_only) return;
      start = restart;
    }
  }
};

}  // namespace

LogLayout::LogLayout(std::string_view notation)
    : root_(std::make_unique<Node>(LayoutParser(notation).parse())) {}
// The destructor and the moves are defined here because unique_ptr needs the complete Node to
// delete it. A moved-from layout has no root and must not be written with.
LogLayout::~LogLayout() = default;
LogLayout::LogLayout(LogLayout&&) noexcept = default;
LogLayout& LogLayout::operator=(LogLayout&&) noexcept = default;

namespace {

LogItem item_at(const void* values, std::size_t i) {
  return static_cast<const LogItem*>(values)[i];
}
LogItem real_at(const void* values, std::size_t i) {
  return static_cast<const float*>(values)[i];
}

}  // namespace

void log_write(const LogLayout& layout, std::initializer_list<LogItem> values) {
  log_write(layout, std::span<const LogItem>(values.begin(), values.size()));
}

void log_write(const LogLayout& layout, std::span<const LogItem> values) {
  LayoutWriter w(layout.root(), values.size(), item_at, values.data());
  w.run();
}

void log_write(const LogLayout& layout, std::span<const float> values) {
  LayoutWriter w(layout.root(), values.size(), real_at, values.data());
  w.run();
}

std::string format_layout(const LogLayout& layout, std::initializer_list<LogItem> values) {
  LayoutWriter w(layout.root(), values.size(), item_at, values.begin(), true);
  w.run();
  return w.lines.empty() ? std::string() : w.lines.front();
}

bool log_flush() {
  // Nothing is waiting during a capture, since log_capture empties the buffer before it sets the
  // sink.
  if (capture_sink() != nullptr) return true;
  return write_stdout(out_buffer());
}

void log_capture(std::string* sink) {
  // Must come before the assignment: once a sink is set, log_flush writes nothing, and earlier
  // lines would stay in the buffer.
  if (sink != nullptr) log_flush();
  capture_sink() = sink;
}

}  // namespace prep
