#include "prep/util/namelist.hpp"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "prep/util/numeric.hpp"
#include "prep/util/run_end.hpp"

namespace prep {

// The callback captures the member by reference, so the member must outlive the key. The index is
// ignored because the count is 1. The overload chosen by the member's type fixes the KeyType,
// which assign() relies on when it casts the untyped address back.
GroupKey group_key(std::string_view name, std::int32_t& member) {
  return GroupKey{name, KeyType::integer, 1, 0,
                  [&member](std::int32_t) -> void* { return &member; }};
}
GroupKey group_key(std::string_view name, float& member) {
  return GroupKey{name, KeyType::real, 1, 0, [&member](std::int32_t) -> void* { return &member; }};
}
GroupKey group_key(std::string_view name, bool& member) {
  return GroupKey{name, KeyType::logical, 1, 0,
                  [&member](std::int32_t) -> void* { return &member; }};
}

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Longest quoted text a value may hold; a longer one is a fault.
constexpr std::size_t kMaxQuotedText = 2000;

// Character classes, ASCII only: bytes above 127 are no letters, so a text in
// another encoding can stand in quotes but never in a name.
bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_name_char(char c) {
  return is_letter(c) || is_digit(c) || c == '_';
}
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool is_quote(char c) {
  return c == '\'' || c == '"';
}
// Blanks, TABs, carriage returns and line feeds separate tokens.
bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool is_end_marker(char c) {
  return c == '/' || c == '&' || c == '$';
}
// The characters that end an unquoted value (or a quoted one's closing quote).
bool ends_value(char c) {
  return is_separator(c) || c == ',' || c == '!' || is_end_marker(c);
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// `s` quoted for a report: at most 40 characters, control and non-ASCII bytes
// as \xNN so that a damaged file gives a readable line.
std::string shown(std::string_view s) {
  constexpr std::size_t kShown = 40;
  std::string out = "'";
  for (std::size_t i = 0; i < s.size() && i < kShown; ++i) {
    const auto u = static_cast<unsigned char>(s[i]);
    if (u >= 0x20 && u < 0x7f) {
      out += s[i];
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(u));
      out += hex;
    }
  }
  if (s.size() > kShown) out += "...";
  return out + "'";
}

const char* type_name(KeyType t) {
  switch (t) {
    case KeyType::integer:
      return "integer";
    case KeyType::real:
      return "real";
    case KeyType::logical:
      return "logical";
    case KeyType::text:
      return "text";
  }
  return "?";
}

// ---------------------------------------------------------------------------
// Finding the start line

// Whether `line` holds the wanted group name at `p`, followed by the end of the
// line, a blank, a TAB, a carriage return or a comment.
bool names_group(std::string_view line, std::size_t p, std::string_view group) {
  if (line.size() - p < group.size() || !same_name(line.substr(p, group.size()), group)) {
    return false;
  }
  const std::size_t q = p + group.size();
  if (q == line.size()) return true;
  const char c = line[q];
  return c == ' ' || c == '\t' || c == '\r' || c == '!';
}

// The first /, & or $ of `line` at or after `p` outside quoted texts.
std::size_t next_end_marker(std::string_view line, std::size_t p) {
  char quote = 0;
  for (; p < line.size(); ++p) {
    const char c = line[p];
    if (quote != 0) {
      // A doubled quote closes and reopens at once, which is the same thing.
      if (c == quote) quote = 0;
    } else if (is_quote(c)) {
      quote = c;
    } else if (is_end_marker(c)) {
      return p;
    }
  }
  return npos;
}

// The offset just after the group name when the wanted group starts on `line`
// (the line without its line feed), else npos. A line that opens another group
// is scanned on past that group's end marker, so that the wanted group may
// still start later on the same line after nothing but blanks.
std::size_t group_start(std::string_view line, std::string_view group) {
  std::size_t p = 0;
  for (;;) {
    while (p < line.size() && line[p] == ' ') ++p;
    if (p == line.size() || (line[p] != '&' && line[p] != '$')) return npos;
    if (names_group(line, p + 1, group)) return p + 1 + group.size();
    p = next_end_marker(line, p + 1);
    if (p == npos) return npos;
    ++p;
  }
}

// ---------------------------------------------------------------------------
// Numbers

// Raised when the file ends inside a group; the read then ends as absent.
struct FileEnded {};

// The parts of a number token that were checked for the syntax
// [sign] digits [. digits] [E|D [sign] digits], at least one mantissa digit.
struct NumberSyntax {
  bool ok = false;
  bool integer = false;          // sign and digits only
  std::size_t mantissa_end = 0;  // end of the mantissa (exponent letter or end)
  std::size_t exponent_at = 0;   // first character after the exponent letter
};

NumberSyntax number_syntax(std::string_view t) {
  NumberSyntax s;
  std::size_t p = 0;
  if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
  std::size_t digits = 0;
  while (p < t.size() && is_digit(t[p])) ++p, ++digits;
  bool point = false;
  if (p < t.size() && t[p] == '.') {
    point = true;
    ++p;
    while (p < t.size() && is_digit(t[p])) ++p, ++digits;
  }
  if (digits == 0) return s;
  s.mantissa_end = p;
  if (p == t.size()) {
    s.ok = true;
    s.integer = !point;
    return s;
  }
  const char e = lower(t[p]);
  if (e != 'e' && e != 'd') return s;
  ++p;
  s.exponent_at = p;
  if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
  const std::size_t first = p;
  while (p < t.size() && is_digit(t[p])) ++p;
  s.ok = p > first && p == t.size();
  return s;
}

// Decimal exponent of the leading significant digit of a checked real token
// whose mantissa is not zero, saturated far beyond the float range.
std::int64_t leading_decimal_exponent(std::string_view t, const NumberSyntax& s) {
  constexpr std::int64_t kFar = 1000000;
  std::int64_t position = 0;  // of the leading digit, relative to the units digit
  bool found = false;
  std::int64_t before_point = 0;
  std::size_t p = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  for (; p < s.mantissa_end && t[p] != '.'; ++p) {
    if (!found && t[p] != '0') found = true;
    if (found) ++before_point;
  }
  if (found) {
    position = before_point - 1;
  } else {
    std::int64_t k = 0;
    for (++p; p < s.mantissa_end; ++p) {
      --k;
      if (t[p] != '0') break;
    }
    position = k;
  }
  std::int64_t exponent = 0;
  if (s.exponent_at != 0) {
    std::size_t q = s.exponent_at;
    const bool negative = t[q] == '-';
    if (t[q] == '+' || t[q] == '-') ++q;
    for (; q < t.size(); ++q) {
      if (exponent < kFar) exponent = exponent * 10 + (t[q] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return position + exponent;
}

enum class RealResult { ok, overflow };

// The 32-bit float nearest to a checked real token, rounded once from the
// decimal digits. A value too small for a float gives zero of its sign.
RealResult nearest_float(std::string_view t, const NumberSyntax& s, float& value) {
  std::string digits;
  digits.reserve(t.size());
  for (std::size_t i = t[0] == '+' ? 1 : 0; i < t.size(); ++i) {
    digits += (t[i] == 'd' || t[i] == 'D') ? 'e' : t[i];
  }
  const char* first = digits.data();
  const char* last = first + digits.size();
  const auto r = std::from_chars(first, last, value, std::chars_format::general);
  if (r.ec == std::errc() && r.ptr == last) return RealResult::ok;
  // A value beyond the float range is out of range; so is one that rounds to
  // zero or to a denormal that the conversion does not give.
  if (leading_decimal_exponent(t, s) >= 0) return RealResult::overflow;
  value = t[0] == '-' ? -0.0f : 0.0f;
  return RealResult::ok;
}

// ---------------------------------------------------------------------------
// Reading the items of one group

// Where the values of one item go: elements `next` to `last` of the key, and
// within each text element the characters `first_char` to `last_char`.
struct Target {
  const GroupKey* key;
  std::int64_t next;
  std::int64_t last;
  std::int32_t first_char;
  std::int32_t last_char;
};

// Reads the items of a group from the character after its name up to its end
// marker, assigning each value as it is read.
class ItemReader {
 public:
  ItemReader(std::string_view text, std::size_t pos, std::int32_t line, std::string_view path,
             std::string_view group, std::span<const GroupKey> keys)
      : text_(text), pos_(pos), line_(line), path_(path), group_(group), keys_(keys) {}

  // Reads items until the end marker, where it leaves the position. Throws
  // FileEnded when the file ends first.
  void read_items() {
    for (;;) {
      skip_separators();
      const char c = text_[pos_];
      if (is_end_marker(c)) return;
      if (!is_letter(c)) unexpected(c);
      read_item();
    }
  }

  std::size_t pos() const { return pos_; }
  std::int32_t line() const { return line_; }

 private:
  [[noreturn]] void fault(std::int32_t line, const std::string& what) const {
    io_error_end("reading group " + std::string(group_), path_,
                 "line " + std::to_string(line) + ": " + what);
  }

  [[noreturn]] void unexpected(char c) const {
    fault(line_, "unexpected character " + shown(std::string_view(&c, 1)) + " in group " +
                     std::string(group_));
  }

  std::string key_name(const GroupKey& key) const { return shown(key.name); }

  // Passes over separators and comments, counting lines; the file must not end.
  void skip_separators() {
    for (;;) {
      if (pos_ >= text_.size()) throw FileEnded{};
      const char c = text_[pos_];
      if (c == '!') {
        const std::size_t nl = text_.find('\n', pos_);
        pos_ = nl == npos ? text_.size() : nl;
        continue;
      }
      if (!is_separator(c)) return;
      if (c == '\n') ++line_;
      ++pos_;
    }
  }

  // Skips separators; whether the next character is `c` (not consumed).
  bool next_is(char c) {
    skip_separators();
    return text_[pos_] == c;
  }

  void expect(char c, const std::string& context) {
    if (!next_is(c)) {
      fault(line_, "expected '" + std::string(1, c) + "' " + context + ", found " +
                       shown(text_.substr(pos_, 1)));
    }
    ++pos_;
  }

  const GroupKey* find_key(std::string_view name) const {
    for (const GroupKey& k : keys_) {
      if (same_name(k.name, name)) return &k;
    }
    return nullptr;
  }

  // Whether the word starting at the current letter is a key name. A word
  // that begins with T or F is a logical value unless it is followed like a
  // name.
  bool starts_name() const { return !starts_logical_word(pos_) || followed_like_a_name(pos_); }

  // The position after the name characters from `p` on.
  std::size_t name_end(std::size_t p) const {
    while (p < text_.size() && is_name_char(text_[p])) ++p;
    return p;
  }

  bool starts_logical_word(std::size_t p) const {
    const char c = p < text_.size() ? lower(text_[p]) : '\0';
    return c == 't' || c == 'f';
  }

  // Whether the word of name characters at `p` is followed, separators and
  // comments passed over, by =, ( or %: such a word is a key name, also after
  // a point (".tr(0)ue." is the name ".tr", which no group has).
  bool followed_like_a_name(std::size_t p) const {
    p = name_end(p);
    while (p < text_.size()) {
      if (text_[p] == '!') {
        p = text_.find('\n', p);
        if (p == npos) return false;
      } else if (is_separator(text_[p])) {
        ++p;
      } else {
        return text_[p] == '=' || text_[p] == '(' || text_[p] == '%';
      }
    }
    return false;
  }

  void read_item() {
    const std::int32_t name_line = line_;
    const std::size_t b = pos_;
    pos_ = name_end(pos_);
    const std::string_view name = text_.substr(b, pos_ - b);
    const GroupKey* key = find_key(name);
    if (key == nullptr) {
      fault(name_line, "unknown key " + shown(name) + " in group " + std::string(group_));
    }
    Target t = subscripts(*key);
    expect('=', "after key " + key_name(*key));
    read_values(t);
  }

  // A subscript integer: optional sign and digits, saturated so that any
  // value too large for the key is reported as out of range.
  std::int64_t subscript_number(bool& given) {
    skip_separators();
    const std::int32_t at_line = line_;
    const std::size_t b = pos_;
    if (text_[pos_] == '+' || text_[pos_] == '-') ++pos_;
    std::int64_t v = 0;
    const std::size_t digits = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) {
      if (v < 10000000000LL) v = v * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    given = pos_ > b;
    if (given && pos_ == digits) {
      fault(at_line, "malformed subscript " + shown(text_.substr(b, pos_ - b + 1)));
    }
    return text_[b] == '-' ? -v : v;
  }

  Target subscripts(const GroupKey& key) {
    Target t{&key, 1, key.count, 1, key.length};
    if (!next_is('(')) return t;
    const std::int32_t at_line = line_;
    if (key.count > 1) {
      ++pos_;
      bool given = false;
      const std::int64_t i = subscript_number(given);
      if (!given) fault(at_line, "missing element index of key " + key_name(key));
      expect(')', "after the element index of key " + key_name(key));
      if (i < 1 || i > key.count) {
        fault(at_line, "element " + std::to_string(i) + " outside the elements 1 to " +
                           std::to_string(key.count) + " of key " + key_name(key));
      }
      t.next = i;
      if (key.type != KeyType::text || !next_is('(')) return t;
    } else if (key.type != KeyType::text) {
      fault(at_line, "key " + key_name(key) + " takes no subscript");
    }
    // A character range (a:b) of a text; either bound may be left out.
    ++pos_;
    bool given = false;
    std::int64_t a = subscript_number(given);
    if (!given) a = 1;
    expect(':', "in the character range of key " + key_name(key));
    std::int64_t b = subscript_number(given);
    if (!given) b = key.length;
    expect(')', "after the character range of key " + key_name(key));
    if (a < 1 || b > key.length || a > b) {
      fault(at_line, "characters " + std::to_string(a) + ":" + std::to_string(b) +
                         " outside the characters 1 to " + std::to_string(key.length) + " of key " +
                         key_name(key));
    }
    t.first_char = static_cast<std::int32_t>(a);
    t.last_char = static_cast<std::int32_t>(b);
    t.last = t.next;  // a character range takes one value
    return t;
  }

  // Claims `n` elements for values (or nulls) and returns the first of them.
  std::int32_t take(Target& t, std::int64_t n, std::int32_t at_line) {
    if (n > t.last - t.next + 1) {
      const GroupKey& k = *t.key;
      std::string what = "too many values for key " + key_name(k);
      if (k.count > 1) what += " (" + std::to_string(k.count) + " elements)";
      fault(at_line, what);
    }
    const auto first = static_cast<std::int32_t>(t.next);
    t.next += n;
    return first;
  }

  // Values up to the next key name or the end marker. A comma right after
  // the equals sign or after another comma stands for a null value, which
  // leaves its element unchanged.
  void read_values(Target& t) {
    bool value_since_comma = false;
    for (;;) {
      skip_separators();
      const char c = text_[pos_];
      if (c == ',') {
        if (!value_since_comma) take(t, 1, line_);
        value_since_comma = false;
        ++pos_;
        continue;
      }
      if (is_end_marker(c)) return;
      if (is_letter(c) && starts_name()) return;
      if (c == '.' && starts_logical_word(pos_ + 1) && followed_like_a_name(pos_ + 1)) {
        const std::string_view word = text_.substr(pos_, name_end(pos_ + 1) - pos_);
        fault(line_, "unknown key " + shown(word) + " in group " + std::string(group_) +
                         " (a word followed by =, ( or % is a key name)");
      }
      read_value(t);
      value_since_comma = true;
    }
  }

  // One value, perhaps with a repeat count r* in front.
  void read_value(Target& t) {
    const std::int32_t at_line = line_;
    std::int64_t repeat = 1;
    std::size_t d = pos_;
    while (d < text_.size() && is_digit(text_[d])) ++d;
    if (d > pos_ && d < text_.size() && text_[d] == '*') {
      repeat = 0;
      for (std::size_t i = pos_; i < d; ++i) {
        if (repeat < 10000000000LL) repeat = repeat * 10 + (text_[i] - '0');
      }
      if (repeat == 0) fault(at_line, "repeat count 0 for key " + key_name(*t.key));
      pos_ = d + 1;
      if (pos_ == text_.size() || ends_value(text_[pos_])) {
        take(t, repeat, at_line);  // r* alone: r null values
        return;
      }
    }
    const GroupKey& key = *t.key;
    const char c = text_[pos_];
    if (is_quote(c)) {
      const std::string s = quoted_text(at_line);
      if (pos_ < text_.size() && !ends_value(text_[pos_])) {
        fault(line_,
              "unexpected character " + shown(text_.substr(pos_, 1)) + " after a quoted text");
      }
      if (key.type != KeyType::text) {
        fault(at_line,
              "quoted text given to " + std::string(type_name(key.type)) + " key " + key_name(key));
      }
      const std::int32_t first = take(t, repeat, at_line);
      for (std::int64_t k = 0; k < repeat; ++k) {
        assign_text(t, static_cast<std::int32_t>(first + k), s);
      }
      return;
    }
    if (!is_letter(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') unexpected(c);
    const std::size_t b = pos_;
    while (pos_ < text_.size() && !ends_value(text_[pos_])) ++pos_;
    const std::string_view token = text_.substr(b, pos_ - b);
    switch (key.type) {
      case KeyType::integer: {
        const std::int32_t v = integer_value(token, key, at_line);
        const std::int32_t first = take(t, repeat, at_line);
        for (std::int64_t k = 0; k < repeat; ++k) {
          *static_cast<std::int32_t*>(key.element(static_cast<std::int32_t>(first + k))) = v;
        }
        return;
      }
      case KeyType::real: {
        const float v = real_value(token, key, at_line);
        const std::int32_t first = take(t, repeat, at_line);
        for (std::int64_t k = 0; k < repeat; ++k) {
          *static_cast<float*>(key.element(static_cast<std::int32_t>(first + k))) = v;
        }
        return;
      }
      case KeyType::logical: {
        const bool v = logical_value(token, key, at_line);
        const std::int32_t first = take(t, repeat, at_line);
        for (std::int64_t k = 0; k < repeat; ++k) {
          *static_cast<bool*>(key.element(static_cast<std::int32_t>(first + k))) = v;
        }
        return;
      }
      case KeyType::text:
        fault(at_line, "unquoted value " + shown(token) + " given to text key " + key_name(key) +
                           " (a text value stands in quotes)");
    }
  }

  // The text between matching quotes, a doubled quote standing for one; line
  // feeds inside are dropped, carriage returns kept.
  std::string quoted_text(std::int32_t at_line) {
    const char quote = text_[pos_++];
    std::string s;
    for (;;) {
      if (pos_ >= text_.size()) throw FileEnded{};
      const char c = text_[pos_++];
      if (c == '\n') {
        ++line_;
        continue;
      }
      if (c == quote) {
        if (pos_ == text_.size() || text_[pos_] != quote) return s;
        ++pos_;
      }
      if (s.size() == kMaxQuotedText) {
        fault(at_line, "quoted text longer than " + std::to_string(kMaxQuotedText) + " characters");
      }
      s += c;
    }
  }

  [[noreturn]] void malformed(std::string_view token, const GroupKey& key, std::int32_t at_line,
                              const char* why) const {
    fault(at_line, std::string(why) + " " + shown(token) + " for " + type_name(key.type) + " key " +
                       key_name(key));
  }

  std::int32_t integer_value(std::string_view token, const GroupKey& key, std::int32_t at_line) {
    const NumberSyntax s = number_syntax(token);
    if (!s.ok) malformed(token, key, at_line, "malformed number");
    if (s.integer) {
      const bool negative = token[0] == '-';
      const std::size_t first = (token[0] == '+' || negative) ? 1 : 0;
      const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
      std::int64_t v = 0;
      for (std::size_t i = first; i < token.size(); ++i) {
        v = v * 10 + (token[i] - '0');
        if (v > limit) malformed(token, key, at_line, "number out of the 32-bit integer range");
      }
      return static_cast<std::int32_t>(negative ? -v : v);
    }
    // A real value is rounded to a float first, then truncated toward zero.
    float v = 0.0f;
    if (nearest_float(token, s, v) != RealResult::ok ||
        !(v >= -2147483648.0f && v < 2147483648.0f)) {
      malformed(token, key, at_line, "number out of the 32-bit integer range");
    }
    return trunc_i32(v);
  }

  float real_value(std::string_view token, const GroupKey& key, std::int32_t at_line) {
    const NumberSyntax s = number_syntax(token);
    if (!s.ok) malformed(token, key, at_line, "malformed number");
    float v = 0.0f;
    if (nearest_float(token, s, v) != RealResult::ok) {
      malformed(token, key, at_line, "number out of the 32-bit real range");
    }
    return v;
  }

  bool logical_value(std::string_view token, const GroupKey& key, std::int32_t at_line) {
    const std::size_t p = token[0] == '.' ? 1 : 0;
    const char c = p < token.size() ? lower(token[p]) : '\0';
    if (c != 't' && c != 'f') malformed(token, key, at_line, "malformed logical value");
    return c == 't';
  }

  // Characters first_char..last_char of element `index` get the text, cut or
  // padded with blanks to that range.
  void assign_text(const Target& t, std::int32_t index, const std::string& s) {
    char* chars = static_cast<char*>(t.key->element(index)) + (t.first_char - 1);
    const std::size_t width = static_cast<std::size_t>(t.last_char - t.first_char + 1);
    for (std::size_t i = 0; i < width; ++i) chars[i] = i < s.size() ? s[i] : ' ';
  }

  std::string_view text_;
  std::size_t pos_;
  std::int32_t line_;
  std::string_view path_;
  std::string_view group_;
  std::span<const GroupKey> keys_;
};

}  // namespace

bool ConfigFile::open(std::string_view path, std::string* why) {
  if (!file_.open(path, OpenMode::read_existing, why)) return false;
  text_.clear();
  pos_ = 0;
  line_ = 0;
  // Configuration files are small: hold the whole text, so that a group's
  // items can be read across lines without a second pass over the file.
  char buffer[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file_.stream())) > 0) text_.append(buffer, n);
  if (std::ferror(file_.stream()) != 0) {
    // A path that names a directory opens but cannot be read.
    const int err = errno;
    std::clearerr(file_.stream());
    file_.close();
    text_.clear();
    if (why != nullptr) *why = std::strerror(err);
    return false;
  }
  return true;
}

void ConfigFile::close() {
  file_.close();
  text_.clear();
  pos_ = 0;
  line_ = 0;
}

bool ConfigFile::read_group(std::string_view group, std::span<const GroupKey> keys) {
  if (!is_open()) io_error_end("reading group " + std::string(group), "", "the file is not open");
  for (;;) {
    if (pos_ >= text_.size()) return false;
    const std::size_t nl = text_.find('\n', pos_);
    const std::size_t end = nl == npos ? text_.size() : nl;
    const std::size_t line_start = pos_;
    ++line_;
    pos_ = nl == npos ? text_.size() : nl + 1;
    const std::size_t after =
        group_start(std::string_view(text_).substr(line_start, end - line_start), group);
    if (after == npos) continue;

    ItemReader reader(text_, line_start + after, line_, path(), group, keys);
    try {
      reader.read_items();
    } catch (const FileEnded&) {
      pos_ = text_.size();
      line_ = reader.line();
      return false;
    }
    // The rest of the end marker's line is not read.
    const std::size_t marker_nl = text_.find('\n', reader.pos());
    pos_ = marker_nl == npos ? text_.size() : marker_nl + 1;
    line_ = reader.line();
    return true;
  }
}

}  // namespace prep
