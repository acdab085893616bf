/*
 * Loads a whole configuration file into memory and fills program variables from its named groups.
 * The search goes line by line until group_start finds the wanted name; an ItemReader then takes
 * over, matches key names against the caller's table and stores values through the addresses the
 * table's callbacks return. The reader works on its own copies of position and line number, which
 * read_group writes back. Searching only moves forward, so groups must be asked for in file order,
 * and opening the file again starts over.
 */
#include "prep/util/namelist.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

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

// The old text and position are reset only after the new file has opened, so a failed open leaves
// them as they were.
bool ConfigFile::open(std::string_view path, std::string* why) {
  if (!file_.open(path, OpenMode::read_existing, why)) return false;
  text_.clear();
  pos_ = 0;
  line_ = 0;
  char buf[1 << 14];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, file_.stream());
    text_.append(buf, n);
    // A short count means either end of file or a read error; the ferror test after the loop tells
    // them apart.
    if (n < sizeof buf) break;
  }
  if (std::ferror(file_.stream()) != 0) {
    io_error_end("reading a configuration file", file_.path(), std::strerror(errno));
  }
  return true;
}

void ConfigFile::close() {
  file_.close();
  text_.clear();
  pos_ = 0;
  line_ = 0;
}

namespace {

// Limit on one quoted text, so that a forgotten closing quote stops the run near its cause instead
// of swallowing a long file.
constexpr std::size_t kMaxTextValue = 2000;

// Folds ASCII letters only, by plain comparison, so key and group names match the same way under
// any locale.
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_name_char(char c) {
  return is_letter(c) || is_digit(c) || c == '_';
}
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}
// The start characters & and $ also serve as end markers, so outside quotes and comments they
// close the group being read.
bool ends_group(char c) {
  return c == '/' || c == '&' || c == '$';
}

// A value as read from the text, before it is given to a key.
struct Value {
  // A null value comes from an empty place between commas or from a bare repeat count such as 2*;
  // it uses up an element but leaves its content unchanged.
  enum class Kind { null, number, logical, text } kind = Kind::null;
  std::string token;  // number: its characters; text: its content
  bool logical = false;
};

// Reads the items of one group from `text` at `pos`, tracking line numbers.
class ItemReader {
 public:
  // Text and path are held by reference and must outlive the reader. The position is an offset
  // into the whole text, not into the start line.
  ItemReader(const std::string& text, std::size_t pos, std::int32_t line, std::string_view group,
             std::span<const GroupKey> keys, const std::string& path)
      : t_(text), p_(pos), line_(line), group_(group), keys_(keys), path_(path) {}

  // true: the end marker was read and p_ is at the start of the next line;
  // false: the end of the file came first.
  bool read_items() {
    for (;;) {
      skip_separators(false);
      if (at_end()) return false;
      const char c = t_[p_];
      if (ends_group(c)) {
        // Whatever follows the marker on its line is dropped, which also disposes of the word in
        // an end marker written as &end.
        skip_rest_of_line();
        return true;
      }
      if (c == ',') {
        ++p_;  // a stray comma between items separates nothing
        continue;
      }
      // An item has to open with a key name. Values never reach this point, because read_item
      // consumes them up to the next name or marker.
      if (!is_letter(c)) fault(std::string("unexpected character '") + printable(c) + "'");
      if (!read_item()) return false;
    }
  }

  std::size_t position() const { return p_; }
  std::int32_t line() const { return line_; }

 private:
  // Callers go on as if the check had passed, so this must not return.
  [[noreturn]] void fault(const std::string& what) {
    io_error_end("reading group " + std::string(group_), path_,
                 "line " + std::to_string(line_) + ": " + what);
  }

  static std::string printable(char c) {
    if (c == '\t') return "\\t";
    // The casts matter where char is signed: a byte such as 0xE9 would otherwise be negative. It
    // is shown as \xe9.
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
      return buf;
    }
    return std::string(1, c);
  }

  bool at_end() const { return p_ >= t_.size(); }
  // The '\0' at the end is neither separator, marker nor digit, so tests on the character fail
  // there without reading past the text.
  char peek() const { return at_end() ? '\0' : t_[p_]; }

  // The line count stays right only if each line end is passed through here. The loops that move
  // p_ directly stop before '\n' or accept no such character.
  void advance() {
    if (t_[p_] == '\n') ++line_;
    ++p_;
  }

  void skip_rest_of_line() {
    while (!at_end() && t_[p_] != '\n') ++p_;
    if (!at_end()) advance();
  }

  // Skips blanks, TABs, carriage returns, line ends and comments; commas too
  // when `commas` is set.
  void skip_separators(bool commas) {
    while (!at_end()) {
      const char c = t_[p_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || (commas && c == ',')) {
        advance();
      } else if (c == '!') {
        while (!at_end() && t_[p_] != '\n') ++p_;
      } else {
        break;
      }
    }
  }

  // The next significant character after the current position, blanks, line
  // ends and comments passed over (the position does not move).
  char lookahead(std::size_t from) const {
    std::size_t q = from;
    while (q < t_.size()) {
      const char c = t_[q];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++q;
      } else if (c == '!') {
        while (q < t_.size() && t_[q] != '\n') ++q;
      } else {
        return c;
      }
    }
    return '\0';
  }

  std::string_view read_name() {
    // The returned view points into the text itself, which stays unchanged while the reader lives.
    const std::size_t b = p_;
    while (!at_end() && is_name_char(t_[p_])) ++p_;
    return std::string_view(t_).substr(b, p_ - b);
  }

  std::int64_t read_subscript_number(const char* what) {
    skip_separators(false);
    const std::size_t b = p_;
    if (peek() == '-' || peek() == '+') ++p_;
    while (!at_end() && is_digit(t_[p_])) ++p_;
    std::int64_t v = 0;
    const auto r = std::from_chars(t_.data() + b, t_.data() + p_, v);
    if (b == p_ || r.ec != std::errc() || r.ptr != t_.data() + p_) {
      fault(std::string("malformed ") + what + " in a subscript");
    }
    skip_separators(false);
    return v;
  }

  struct Subscript {
    std::int64_t element = 1;
    bool has_range = false;
    std::int64_t first = 1, last = 0;
  };

  // Reads "(i)", "(a:b)" or "(i)(a:b)" after a key name.
  Subscript read_subscripts(const GroupKey& key) {
    Subscript s;
    // Without a character range the whole text is the target.
    s.last = key.length;
    bool element_read = false;
    // Looking ahead allows blanks or line ends before the parenthesis, and the loop allows a
    // second pair, as in name(2)(1:4).
    while (lookahead(p_) == '(') {
      skip_separators(false);
      ++p_;  // '('
      skip_separators(false);
      std::optional<std::int64_t> a;
      if (peek() != ':') a = read_subscript_number("index");
      if (peek() == ':') {
        if (key.type != KeyType::text || s.has_range)
          fault("a character range for a key that is no text");
        ++p_;
        skip_separators(false);
        s.has_range = true;
        s.first = a.value_or(1);
        // Either bound may be left out: for a key of 8 characters (:3) means 1 to 3 and (5:) means
        // 5 to 8.
        s.last = peek() == ')' ? key.length : read_subscript_number("index");
      } else {
        // The element index may be given once and must come before the character range.
        if (element_read || s.has_range || !a) fault("malformed subscript");
        element_read = true;
        s.element = *a;
      }
      if (peek() != ')') fault("a subscript is not closed");
      ++p_;
    }
    // Checked here once, so that the first element passed to the key's callback is within 1 to
    // count.
    if (s.element < 1 || s.element > key.count) {
      fault("subscript " + std::to_string(s.element) + " of " + std::string(key.name) +
            " outside 1 to " + std::to_string(key.count));
    }
    if (s.has_range && (s.first < 1 || s.last > key.length || s.first > s.last)) {
      fault("character range " + std::to_string(s.first) + ":" + std::to_string(s.last) + " of " +
            std::string(key.name) + " outside 1 to " + std::to_string(key.length));
    }
    return s;
  }

  // A word that begins with T or F (after an optional point) is a logical
  // value unless the next character after it is =, ( or %.
  bool word_is_logical(std::size_t at) const {
    std::size_t q = at;
    if (q < t_.size() && t_[q] == '.') ++q;
    if (q >= t_.size()) return false;
    // A first letter of t or f is enough, so T, .true. and false all qualify, while .5 does not
    // and is left to be read as a number.
    const char c = lower(t_[q]);
    if (c != 't' && c != 'f') return false;
    std::size_t e = q;
    while (e < t_.size() && (is_name_char(t_[e]) || t_[e] == '.')) ++e;
    const char next = lookahead(e);
    // This separates a value from a key name: in "a = T, f = 3" the T is followed by a comma and
    // is a value, the f by = and is a key.
    return next != '=' && next != '(' && next != '%';
  }

  // Reads a quoted text; false at the end of the file inside it.
  bool read_quoted(std::string& out) {
    const char q = t_[p_];
    advance();
    for (;;) {
      if (at_end()) return false;
      const char c = t_[p_];
      if (c == q) {
        advance();
        // A doubled quote stands for one quote character: 'it''s' gives it's. A single one closes
        // the text.
        if (peek() == q) {
          out.push_back(q);
          advance();
          continue;
        }
        return true;
      }
      if (c != '\n') out.push_back(c);  // a line end is not part of the text
      advance();
      if (out.size() > kMaxTextValue) {
        fault("a quoted text longer than " + std::to_string(kMaxTextValue) + " characters");
      }
    }
  }

  // The characters of a number or logical word, up to the next separator.
  std::string read_token() {
    const std::size_t b = p_;
    while (!at_end()) {
      const char c = t_[p_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '!' ||
          ends_group(c) || c == '\'' || c == '"') {
        break;
      }
      ++p_;
    }
    return t_.substr(b, p_ - b);
  }

  // Reads one value at the current position (no repeat count). false at the
  // end of the file inside a quoted text.
  bool read_value(Value& v) {
    const char c = peek();
    if (c == '\'' || c == '"') {
      v.kind = Value::Kind::text;
      return read_quoted(v.token);
    }
    if (word_is_logical(p_)) {
      std::string w = read_token();
      // The caller's check guarantees a t or f here, after the point if there is one, so the word
      // is long enough for this index.
      std::size_t i = w[0] == '.' ? 1 : 0;
      v.kind = Value::Kind::logical;
      v.logical = lower(w[i]) == 't';
      return true;
    }
    if (!(is_digit(c) || c == '+' || c == '-' || c == '.')) {
      fault(std::string("unexpected character '") + printable(c) + "'");
    }
    v.kind = Value::Kind::number;
    v.token = read_token();
    return true;
  }

  static bool integer_syntax(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i) {
      if (!is_digit(s[i])) return false;
    }
    return true;
  }

  // Digits with an optional point and an optional exponent (E or D).
  static bool real_syntax(std::string_view s) {
    std::size_t i = 0, digits = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
      ++i;
      while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    // At least one digit is needed before or after the point: "5." and ".5" pass, "." and "-inf"
    // do not, although from_chars itself would take the latter.
    if (digits == 0) return false;
    if (i < s.size() && (lower(s[i]) == 'e' || lower(s[i]) == 'd')) {
      ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      std::size_t ed = 0;
      while (i < s.size() && is_digit(s[i])) ++i, ++ed;
      if (ed == 0) return false;
    }
    return i == s.size();
  }

  float to_real(const std::string& token) {
    if (!real_syntax(token)) fault("malformed number '" + token + "'");
    std::string s = token;
    for (char& c : s) {
      // from_chars knows only e as exponent letter, so 1.5D3 is converted as 1.5e3, giving 1500.
      if (lower(c) == 'd') c = 'e';
    }
    const char* b = s.data();
    // from_chars accepts a leading minus but no plus.
    if (*b == '+') ++b;
    float v = 0.0f;
    const auto r = std::from_chars(b, s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
      fault("number '" + token + "' out of the range of a 32-bit real");
    }
    return v;
  }

  std::int32_t to_integer(const std::string& token) {
    // Plain digits are converted directly, not by way of a real, which would lose digits: 16777217
    // would become 16777216 in 32 bits.
    if (integer_syntax(token)) {
      const char* b = token.data();
      if (*b == '+') ++b;
      std::int32_t v = 0;
      const auto r = std::from_chars(b, token.data() + token.size(), v);
      if (r.ec != std::errc() || r.ptr != token.data() + token.size()) {
        fault("number '" + token + "' out of the range of a 32-bit integer");
      }
      return v;
    }
    // Other notations are accepted for integer keys as well: 1E3 passes through to_real as 1000.0.
    const float f = to_real(token);
    if (!(f > -2147483649.0f && f < 2147483648.0f)) {
      fault("number '" + token + "' out of the range of a 32-bit integer");
    }
    return trunc_i32(f);
  }

  void assign(const GroupKey& key, std::int64_t element, const Subscript& sub, const Value& v) {
    // Leaving before the address is taken keeps the element's earlier value, typically a default
    // set by the caller.
    if (v.kind == Value::Kind::null) return;
    // The casts below trust the key's type to describe what this address points to; the element
    // number is within the key's count because place() has tested it.
    void* at = key.element(static_cast<std::int32_t>(element));
    const std::string name(key.name);
    switch (key.type) {
      case KeyType::integer:
        if (v.kind != Value::Kind::number) fault("a value that is no number given to " + name);
        *static_cast<std::int32_t*>(at) = to_integer(v.token);
        break;
      case KeyType::real:
        if (v.kind != Value::Kind::number) fault("a value that is no number given to " + name);
        *static_cast<float*>(at) = to_real(v.token);
        break;
      case KeyType::logical:
        if (v.kind != Value::Kind::logical) fault("a value that is no logical given to " + name);
        *static_cast<bool*>(at) = v.logical;
        break;
      case KeyType::text: {
        if (v.kind != Value::Kind::text) fault("a value that is no quoted text given to " + name);
        char* chars = static_cast<char*>(at);
        const std::size_t first = sub.has_range ? static_cast<std::size_t>(sub.first) : 1;
        const std::size_t last = sub.has_range ? static_cast<std::size_t>(sub.last)
                                               : static_cast<std::size_t>(key.length);
        for (std::size_t i = first; i <= last; ++i) {
          const std::size_t from = i - first;
          // Short values are padded with blanks and long ones cut. With range (2:4), 'abcde' puts
          // abc into characters 2 to 4 and 'a' puts a and two blanks; characters outside the range
          // are kept.
          chars[i - 1] = from < v.token.size() ? v.token[from] : ' ';
        }
        break;
      }
    }
  }

  // Reads "name [subscripts] = values". false at the end of the file.
  bool read_item() {
    const std::string_view name = read_name();
    const GroupKey* key = nullptr;
    for (const GroupKey& k : keys_) {
      // The scan does not stop at a match, so of two table entries with the same name the later
      // one is used.
      if (same_name(k.name, name)) key = &k;
    }
    if (key == nullptr) {
      fault("unknown key '" + std::string(name) + "' in group " + std::string(group_));
    }
    const Subscript sub = read_subscripts(*key);
    skip_separators(false);
    if (at_end()) return false;
    if (peek() != '=') fault("'=' expected after " + std::string(name));
    ++p_;

    // A character range takes one value; otherwise elements from the subscript on.
    const std::int64_t limit = sub.has_range ? sub.element : key->count;
    // Values fill consecutive elements from here: x(3) = 7, 8 sets elements 3 and 4.
    std::int64_t element = sub.element;
    auto place = [&](const Value& v) {
      // Null values count against the limit too, since they also pass through here.
      if (element > limit) fault("more values than the elements of " + std::string(name));
      assign(*key, element, sub, v);
      ++element;
    };

    bool expect_value = true;  // right after '=' or after a comma
    for (;;) {
      skip_separators(false);
      if (at_end()) return false;
      const char c = peek();
      if (c == ',') {
        // Only a comma with no value before it makes a null: "1,,3" sets elements 1 and 3 and
        // skips 2. A single trailing comma before the next key or the end marker adds nothing.
        if (expect_value) place(Value{});
        expect_value = true;
        ++p_;
        continue;
      }
      if (ends_group(c)) return true;
      // The name is left unread for read_items, which starts the next item with it.
      if (is_letter(c) && !word_is_logical(p_)) return true;  // the next key name

      // A repeat count: digits and '*'.
      std::size_t q = p_;
      while (q < t_.size() && is_digit(t_[q])) ++q;
      if (q > p_ && q < t_.size() && t_[q] == '*') {
        const std::string digits = t_.substr(p_, q - p_);
        std::int64_t r = 0;
        const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), r);
        if (res.ec != std::errc() || r < 1) fault("malformed repeat count '" + digits + "'");
        p_ = q + 1;
        Value v;
        // A separator or marker straight after the asterisk means r nulls; anything else must be
        // the value to repeat.
        const char n = peek();
        if (!(at_end() || n == ' ' || n == '\t' || n == '\r' || n == '\n' || n == ',' || n == '!' ||
              ends_group(n))) {
          if (!read_value(v)) return false;
        }
        // Tested before storing, so an oversized count assigns nothing: at element 4 of 5, 5 - 4 +
        // 1 = 2 places remain and 3*0 is refused.
        if (r > limit - element + 1) fault("more values than the elements of " + std::string(name));
        for (std::int64_t i = 0; i < r; ++i) place(v);
      } else {
        Value v;
        if (!read_value(v)) return false;
        place(v);
      }
      expect_value = false;
    }
  }

  const std::string& t_;
  std::size_t p_;
  std::int32_t line_;
  std::string_view group_;
  std::span<const GroupKey> keys_;
  const std::string& path_;
};

// Where on a line the wanted group starts: the position after its name, or
// nothing when the line holds no start of it.
std::optional<std::size_t> group_start(std::string_view line, std::string_view group) {
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && line[i] == ' ') ++i;
    // A group can start only as the first thing on a line after blanks, or after the end marker of
    // another group on that line.
    if (i >= line.size() || (line[i] != '&' && line[i] != '$')) return std::nullopt;
    const std::size_t name = i + 1;
    if (same_name(line.substr(name, group.size()), group)) {
      const std::size_t after = name + group.size();
      if (after == line.size()) return after;
      // The name must end here, otherwise a search for "run" would stop at "&run2".
      const char c = line[after];
      if (c == ' ' || c == '\t' || c == '\r' || c == '!') return after;
    }
    // Another group: pass over it, quoted texts included, to its end marker.
    std::size_t j = name;
    while (j < line.size() && is_name_char(line[j])) ++j;
    for (;;) {
      if (j >= line.size()) return std::nullopt;
      const char c = line[j];
      // A marker inside quotes does not end the group: in "&a s='x/y' / &b" the slash that counts
      // is the second one.
      if (c == '\'' || c == '"') {
        ++j;
        while (j < line.size() && line[j] != c) ++j;
        if (j >= line.size()) return std::nullopt;
        ++j;
        continue;
      }
      if (ends_group(c)) break;
      ++j;
    }
    i = j + 1;
  }
}

}  // namespace

bool ConfigFile::read_group(std::string_view group, std::span<const GroupKey> keys) {
  for (;;) {
    if (pos_ >= text_.size()) return false;
    std::size_t eol = text_.find('\n', pos_);
    if (eol == std::string::npos) eol = text_.size();
    const std::string_view line = std::string_view(text_).substr(pos_, eol - pos_);
    // Raised before the line is examined, so the reader starts with the number of the line holding
    // the group name, counted from 1.
    ++line_;
    const std::optional<std::size_t> start = group_start(line, group);
    if (!start) {
      pos_ = eol < text_.size() ? eol + 1 : eol;
      continue;
    }
    // group_start counts from the beginning of the line, so the line's own offset is added.
    ItemReader items(text_, pos_ + *start, line_, group, keys, file_.path());
    const bool found = items.read_items();
    pos_ = items.position();
    // The reader counted the line ends it passed; the next search counts on
    // from the last line it read.
    line_ = items.line() - 1;
    // After an unfinished group nothing is left to search, and later calls return false until the
    // file is opened again.
    if (!found) pos_ = text_.size();
    return found;
  }
}

}  // namespace prep
