#include "prep/topo/terrain/tiles.hpp"

#include <sys/stat.h>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "prep/util/files.hpp"
#include "prep/util/log.hpp"
#include "prep/util/numeric.hpp"
#include "prep/util/run_end.hpp"

namespace prep {
namespace {

// ---------------------------------------------------------------------------
// Tile text reader

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kPadding = 16;  // the zero byte at the region's end and 8-byte reads
constexpr int kHeaderLines = 6;

// Characters that end a value: blank, tab, comma, line feed, slash.
constexpr std::array<bool, 256> make_value_ends() {
  std::array<bool, 256> t{};
  t[' '] = t['\t'] = t[','] = t['\n'] = t['/'] = true;
  return t;
}
constexpr std::array<bool, 256> kValueEnd = make_value_ends();

inline unsigned digit_of(char c) {
  return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}
inline bool is_digit(char c) {
  return digit_of(c) < 10u;
}

// A value taken modulo 65536 into a signed 16-bit height.
inline std::int16_t to_height(std::uint32_t v, bool negative) {
  if (negative) v = 0u - v;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFFu));
}

// The digits at p when there are fewer than 8, read 8 bytes at a time
// without a branch per digit: returns their number (0 to 7) and sets their
// value; returns 8 without a value when all 8 bytes are digits. The 8 bytes
// may reach past the region, whose end holds a zero byte, but stay in the block.
inline int short_digits(const char* p, std::uint32_t& value) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  const std::uint64_t a = w ^ 0x3030303030303030u;  // digits become 0..9
  // High bit of each byte that is no digit: 0x80 and above, or 10 and above.
  const std::uint64_t nondigit =
      (a | ((a & 0x7F7F7F7F7F7F7F7Fu) + 0x7676767676767676u)) & 0x8080808080808080u;
  if (nondigit == 0) return 8;
  const int len = std::countr_zero(nondigit) / 8;
  // Digits moved to the high bytes, zeros (leading zeros) before them; then
  // pairs, quadruples and the eight combined.
  std::uint64_t v = len == 0 ? 0 : a << (8 * (8 - len));
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFu;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFu;
  v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFu;
  value = static_cast<std::uint32_t>(v);
  return len;
}

// The digits starting at p as a number modulo 2^32, which keeps it exact
// modulo 2^16; returns the end of the digits.
inline const char* digit_run(const char* p, std::uint32_t& value) {
  const int len = short_digits(p, value);
  if (len < 8) return p + len;
  std::uint32_t v = 0;
  unsigned k;
  while ((k = digit_of(*p)) < 10u) {
    v = v * 10u + k;  // wraps modulo 2^32
    ++p;
  }
  value = v;
  return p;
}

#if defined(__SSE2__)
// Bit i describes character p[i] of a 64-character window.
struct WindowMasks {
  std::uint64_t separator;  // blank or line feed
  std::uint64_t line_feed;
  std::uint64_t minus;
  std::uint64_t other;  // neither separator nor digit nor minus sign
};

inline WindowMasks classify_window(const char* p) {
  const __m128i blank = _mm_set1_epi8(' '), lf = _mm_set1_epi8('\n'), minus = _mm_set1_epi8('-');
  const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
  WindowMasks m{0, 0, 0, 0};
  for (int part = 0; part < 4; ++part) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    const __m128i is_lf = _mm_cmpeq_epi8(c, lf);
    const __m128i is_sep = _mm_or_si128(_mm_cmpeq_epi8(c, blank), is_lf);
    const __m128i d = _mm_sub_epi8(c, zero);
    const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(d, nine), d);
    const __m128i is_minus = _mm_cmpeq_epi8(c, minus);
    const __m128i known = _mm_or_si128(_mm_or_si128(is_sep, is_digit), is_minus);
    const int shift = 16 * part;
    m.separator |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(is_sep)))
                   << shift;
    m.line_feed |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(is_lf)))
                   << shift;
    m.minus |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(is_minus)))
               << shift;
    m.other |= static_cast<std::uint64_t>(static_cast<unsigned>(~_mm_movemask_epi8(known) & 0xFFFF))
               << shift;
  }
  return m;
}
#endif

#if defined(__x86_64__)
// ---------------------------------------------------------------------------
// A whole row in the common form with AVX2: one line of at least n values,
// each an optional minus sign and 1 to 4 digits, separated by blanks. The
// positions of the values' first characters and of the blanks after them are
// gathered from 64-character masks, then 8 values at a time are formed by
// multiply-add from the 4 characters before each value's end.

// The positions of the set bits of each byte value, up to 8.
struct BitPositions {
  std::uint16_t at[256][8];
  std::uint8_t count[256];
};
constexpr BitPositions make_bit_positions() {
  BitPositions t{};
  for (int b = 0; b < 256; ++b) {
    int n = 0;
    for (int i = 0; i < 8; ++i) {
      if ((b >> i) & 1) t.at[b][n++] = static_cast<std::uint16_t>(i);
    }
    t.count[b] = static_cast<std::uint8_t>(n);
  }
  return t;
}
constexpr BitPositions kBitPositions = make_bit_positions();

// Appends base + the position of every set bit of m to out[count...]; writes
// up to 8 entries past the new count.
[[gnu::target("avx2")]] inline void append_positions(std::uint64_t m, int base, std::uint16_t* out,
                                                     std::int32_t& count) {
  for (int b = 0; b < 8; ++b) {
    const unsigned bits = static_cast<unsigned>((m >> (8 * b)) & 0xFFu);
    const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kBitPositions.at[bits]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count),
                     _mm_add_epi16(at, _mm_set1_epi16(static_cast<short>(base + 8 * b))));
    count += kBitPositions.count[bits];
  }
}

// The first n values of the line at p into out, and in `len` the length of
// the line (p[len] is its line feed); false, with out left in any state, when
// the line is not of that form, has fewer values or does not end within
// `room` characters less 64. p - 4 .. p + room must be readable; starts and
// ends hold n + 80 entries, negative_bits (n + 80)/64 + 2.
[[gnu::target("avx2,bmi2")]] bool read_common_line_avx2(const char* p, std::int64_t room,
                                                        std::int32_t n, std::int16_t* out,
                                                        std::uint16_t* starts, std::uint16_t* ends,
                                                        std::uint64_t* negative_bits,
                                                        std::int64_t& len) {
  const __m256i blank = _mm256_set1_epi8(' '), minus = _mm256_set1_epi8('-');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i zero = _mm256_set1_epi8('0'), nine = _mm256_set1_epi8(9);
  std::int32_t ns = 0, ne = 0;
  std::uint64_t carry = 0;  // the character before the window is part of a value
  len = -1;
  for (std::int64_t base = 0; len < 0; base += 64) {
    if (base + 64 > room || base > 60000) return false;
    if (ne >= n) {
      // The row's values are complete; the rest of its line is passed over.
      const void* nl = std::memchr(p + base, '\n', static_cast<std::size_t>(room - base));
      if (nl == nullptr) return false;
      len = static_cast<const char*>(nl) - p;
      break;
    }
    std::uint64_t m_blank = 0, m_minus = 0, m_digit = 0, m_lf = 0;
    for (int half = 0; half < 2; ++half) {
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + base + 32 * half));
      const __m256i d = _mm256_sub_epi8(c, zero);
      const int shift = 32 * half;
      m_blank |= std::uint64_t{static_cast<std::uint32_t>(
                     _mm256_movemask_epi8(_mm256_cmpeq_epi8(c, blank)))}
                 << shift;
      m_minus |= std::uint64_t{static_cast<std::uint32_t>(
                     _mm256_movemask_epi8(_mm256_cmpeq_epi8(c, minus)))}
                 << shift;
      m_digit |= std::uint64_t{static_cast<std::uint32_t>(
                     _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(d, nine), d)))}
                 << shift;
      m_lf |=
          std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(c, lf)))}
          << shift;
    }
    std::uint64_t in_line = ~std::uint64_t{0};
    if (m_lf != 0) {
      const int at = std::countr_zero(m_lf);
      len = base + at;
      in_line = (std::uint64_t{1} << at) - 1;
    }
    if ((~(m_blank | m_minus | m_digit) & in_line) != 0) return false;
    const std::uint64_t value = ~m_blank & in_line;  // the line feed ends the last value
    const std::uint64_t before = (value << 1) | carry;
    const std::uint64_t first = value & ~before;
    if ((m_minus & in_line & ~first) != 0) return false;
    carry = value >> 63;
    if (ns < n) {
      // The signs of the values that start here, in their order.
      const std::uint64_t signs = _pext_u64(m_minus, first);
      const int at = ns % 64;
      if (at == 0) {
        negative_bits[ns / 64] = signs;
      } else {
        negative_bits[ns / 64] |= signs << at;
        negative_bits[ns / 64 + 1] = signs >> (64 - at);
      }
      append_positions(first, static_cast<int>(base), starts, ns);
    }
    append_positions(~value & before, static_cast<int>(base), ends, ne);
  }
  if (ns < n || ne < n) return false;

  const __m256i quote = _mm256_set1_epi32(0x30303030);
  const __m256i tens = _mm256_set1_epi16(0x010A);          // bytes 10, 1
  const __m256i hundreds = _mm256_set1_epi32(0x00010064);  // words 100, 1
  const __m256i lane_bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  const __m256i ones = _mm256_set1_epi32(-1);
  const __m256i one = _mm256_set1_epi32(1), four = _mm256_set1_epi32(4);
  for (std::int32_t j = 0; j < n; j += 8) {
    // Lanes past n repeat value n-1 (its sign is not read).
    const std::int32_t take = std::min<std::int32_t>(8, n - j);
    for (std::int32_t l = take; l < 8; ++l) {
      starts[j + l] = starts[n - 1];
      ends[j + l] = ends[n - 1];
    }
    const __m256i s =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(starts + j)));
    const __m256i e =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ends + j)));
    const auto signs = static_cast<std::int32_t>((negative_bits[j / 64] >> (j % 64)) & 0xFFu);
    const __m256i negative =
        _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(signs), lane_bit), lane_bit);
    // digits = length - (1 if negative); negative is -1 there.
    const __m256i digits = _mm256_add_epi32(_mm256_sub_epi32(e, s), negative);
    const __m256i bad =
        _mm256_or_si256(_mm256_cmpgt_epi32(one, digits), _mm256_cmpgt_epi32(digits, four));
    if (_mm256_movemask_epi8(bad) != 0) return false;
    // The 4 characters before the value's end, the digits kept in the top
    // bytes of the lane.
    const char* const q = p - 4;
    auto at = [q](std::uint16_t end) {
      std::int32_t x;
      std::memcpy(&x, q + end, 4);
      return x;
    };
    const std::uint16_t* const en = ends + j;
    __m256i w = _mm256_xor_si256(_mm256_setr_epi32(at(en[0]), at(en[1]), at(en[2]), at(en[3]),
                                                   at(en[4]), at(en[5]), at(en[6]), at(en[7])),
                                 quote);
    const __m256i shift = _mm256_slli_epi32(_mm256_sub_epi32(four, digits), 3);
    w = _mm256_and_si256(w, _mm256_sllv_epi32(ones, shift));
    __m256i v = _mm256_madd_epi16(_mm256_maddubs_epi16(w, tens), hundreds);
    v = _mm256_sub_epi32(_mm256_xor_si256(v, negative), negative);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(v, v), 0x08);
    if (take == 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm256_castsi256_si128(packed));
    } else {
      std::int16_t values[8];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(values), _mm256_castsi256_si128(packed));
      std::memcpy(out + j, values, sizeof(std::int16_t) * static_cast<std::size_t>(take));
    }
  }
  return true;
}
#endif

// Streams the text of one tile through a fixed block. The block holds a
// region [pos_, lim_) that ends right after a value separator (or at the end
// of the file), so that no value is cut at the region's end; the characters
// after it are carried to the front of the block before the next read. A
// zero byte is written at lim_ to stop the digit loops there.
class TileText {
 public:
  TileText(std::FILE* f, std::string_view path)
      : f_(f), path_(path), block_(kBlockBytes + kPadding) {
    base_ = block_.data();
    pos_ = lim_ = fill_ = base_;
    *lim_ = '\0';
  }

  void skip_header() {
    for (int h = 1; h <= kHeaderLines; ++h) {
      if (!skip_line()) {
        fail("header line " + std::to_string(h) +
             ": end of file within the 6 header lines (the tile has " + std::to_string(h - 1) +
             " lines)");
      }
    }
  }

  // Reads row `row` of n values into out[0..n-1], then passes over the rest
  // of the line that holds its last value.
  void read_row(std::int32_t row, std::int16_t* out, std::int32_t n) {
    row_ = row;
    if (common_line(out, n)) return;
    std::int32_t count = 0;
    bool comma = true;  // a comma before any value of the row is a null value
    const char* p = pos_;
    while (count < n) {
      // Windows of 64 characters that hold only digits, minus signs, blanks
      // and line feeds; stops before anything else.
      const std::int32_t before = count;
      const char* const stop = windows(p, out, n, count);
      if (count > before) comma = false;
      // One item at a time up to and past the character that stopped it.
      while (count < n && p <= stop) p = item(p, out, n, count, comma);
    }
    pos_ = p;
    skip_line();
  }

 private:
  // The row as one line in the common form, when the processor has AVX2 and
  // the line lies in the block with room around it; false leaves everything
  // as it was.
  bool common_line(std::int16_t* out, std::int32_t n) {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    if (!avx2 || pos_ - base_ < 4) return false;
    const auto need = static_cast<std::size_t>(n) + 80;
    if (line_starts_.size() < need) {
      line_starts_.acquire(static_cast<std::int64_t>(need));
      line_ends_.acquire(static_cast<std::int64_t>(need));
      line_signs_.acquire(static_cast<std::int64_t>(need / 64 + 2));
    }
    std::int64_t len = 0;
    if (!read_common_line_avx2(pos_, lim_ - pos_, n, out, line_starts_.data(), line_ends_.data(),
                               line_signs_.data(), len)) {
      return false;
    }
    const char* const lf = pos_ + len;
    pos_ = lf + 1;
    ++line_;
    return true;
#else
    (void)out;
    (void)n;
    return false;
#endif
  }

  // Values of whole 64-character windows from p on. Returns the position of
  // the first character that is not a digit, minus sign, blank or line feed
  // (or of a value the windows do not take), with p left at or before it at
  // the start of an item; returns p itself when fewer than 64 characters are
  // left in the region.
  const char* windows(const char*& p, std::int16_t* out, std::int32_t n, std::int32_t& count) {
#if defined(__SSE2__)
    std::int32_t c = count;
    while (c < n && lim_ - p >= 64) {
      const WindowMasks m = classify_window(p);
      if (m.other != 0) {
        count = c;
        return p + std::countr_zero(m.other);
      }
      // Invariant: p is at a separator or at the first character of a value.
      const std::uint64_t value_chars = ~m.separator;
      const std::uint64_t starts = value_chars & ~(value_chars << 1);
      // A minus sign is taken here only as the first character of a value.
      const std::uint64_t inner_minus = m.minus & ~starts;
      if (inner_minus != 0) {
        count = c;
        return p + std::countr_zero(inner_minus);
      }
      // A value that may run on past the window is left to the next window.
      std::uint64_t s = starts;
      int next = 64;
      if (value_chars >> 63) {
        next = 63 - std::countl_zero(s);
        if (next == 0) break;
        s &= ~(std::uint64_t{1} << next);
      }
      while (s != 0) {
        const int at = std::countr_zero(s);
        s &= s - 1;
        const bool negative = (m.minus >> at) & 1u;
        const char* const d = p + at + (negative ? 1 : 0);
        std::uint32_t v = 0;
        const int len = short_digits(d, v);  // ends at the value's separator unless 8
        if (len == 0 || len == 8) {
          line_ += count_bits(m.line_feed & below(at));
          count = c;
          p += at;
          return p;
        }
        out[c++] = to_height(v, negative);
        if (c == n) {
          const int end = static_cast<int>(d + len - p);
          line_ += count_bits(m.line_feed & below(end));
          count = c;
          p += end;
          return p;
        }
      }
      line_ += count_bits(m.line_feed & below(next));
      p += next;
    }
    count = c;
#else
    // Without SSE2 every value is read by item().
    (void)out;
    (void)n;
    (void)count;
#endif
    return p;
  }

  // Line feeds are few: one bit at a time.
  static int count_bits(std::uint64_t x) {
    int k = 0;
    for (; x != 0; x &= x - 1) ++k;
    return k;
  }

  static std::uint64_t below(int bits) {
    return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  }

  // One item of the row from p: the common case inline, the rest in
  // general_step().
  const char* item(const char* p, std::int16_t* out, std::int32_t n, std::int32_t& count,
                   bool& comma) {
    {
      // The common case: blanks, line feeds and unsigned or negative whole
      // numbers that end at a blank, tab, comma, line feed or slash.
      const char c = *p;
      if (c == ' ') return p + 1;
      if (c == '\n') {
        ++line_;
        return p + 1;
      }
      const bool negative = c == '-';
      const char* d = p + (negative ? 1 : 0);
      if (is_digit(*d)) {
        std::uint32_t v = 0;
        d = digit_run(d, v);
        if (kValueEnd[static_cast<unsigned char>(*d)]) {
          out[count++] = to_height(v, negative);
          comma = false;
          return d;
        }
      }
    }
    return general_step(p, out, n, count, comma);
  }

  // Everything but the common case, one item at a time: tabs, commas, nulls,
  // a slash, carriage returns, repeats, signs, fractions, exponents, the end
  // of the region and malformed values.
  const char* general_step(const char* p, std::int16_t* out, std::int32_t n, std::int32_t& count,
                           bool& comma) {
    switch (*p) {
      case '\t':
        return p + 1;
      case '\n':
        ++line_;
        return p + 1;
      case ',':
        if (comma) out[count++] = 0;
        comma = true;
        return p + 1;
      case '/':
        // Ends the row early; the rest of its line is passed over.
        std::fill(out + count, out + n, std::int16_t{0});
        count = n;
        return p;
      case '\r':
        if (ends_line_after_return(p)) return p + 1;
        fail_here("a carriage return that does not end a line");
      case '\0':
        if (p == lim_) {
          pos_ = p;
          if (!next_block()) {
            fail_here("end of file after " + std::to_string(count) + " of " + std::to_string(n) +
                      " values");
          }
          return pos_;
        }
        break;
      default:
        break;
    }
    return value(p, out, n, count, comma);
  }

  // A carriage return directly before a line feed or the end of the file is
  // taken as part of the line end.
  bool ends_line_after_return(const char* p) const {
    return p[1] == '\n' || (p + 1 == lim_ && eof_);
  }

  bool ends_value(const char* p) const {
    if (p == lim_) return eof_;
    if (kValueEnd[static_cast<unsigned char>(*p)]) return true;
    return *p == '\r' && ends_line_after_return(p);
  }

  // One value in any form: [r*]number or r* (r null values).
  const char* value(const char* p, std::int16_t* out, std::int32_t n, std::int32_t& count,
                    bool& comma) {
    const char* const start = p;
    std::uint64_t repeat = 1;
    {
      const char* q = p;
      std::uint64_t r = 0;
      while (is_digit(*q)) {
        r = std::min<std::uint64_t>(r * 10u + digit_of(*q), std::uint64_t{1} << 40);
        ++q;
      }
      if (q != p && *q == '*') {
        if (r == 0) malformed(start);
        repeat = r;
        p = q + 1;
        if (ends_value(p)) {
          put(out, n, count, repeat, 0);
          comma = false;
          return p;
        }
      }
    }
    std::int16_t v = 0;
    p = number(p, start, v);
    if (!ends_value(p)) malformed(start);
    put(out, n, count, repeat, v);
    comma = false;
    return p;
  }

  // `repeat` copies of v; copies beyond the row's end are dropped.
  static void put(std::int16_t* out, std::int32_t n, std::int32_t& count, std::uint64_t repeat,
                  std::int16_t v) {
    const std::int32_t k = static_cast<std::int32_t>(
        std::min<std::uint64_t>(repeat, static_cast<std::uint64_t>(n - count)));
    std::fill(out + count, out + count + k, v);
    count += k;
  }

  // A number: optional sign, digits with an optional decimal point, optional
  // exponent (E, e, D or d, optional sign, digits). Its value truncated toward
  // zero and taken modulo 65536, computed from the digits exactly.
  const char* number(const char* p, const char* start, std::int16_t& v) {
    bool negative = false;
    if (*p == '+' || *p == '-') {
      negative = *p == '-';
      ++p;
    }
    const char* const int_begin = p;
    while (is_digit(*p)) ++p;
    const char* const int_end = p;
    const char* frac_begin = p;
    const char* frac_end = p;
    if (*p == '.') {
      frac_begin = ++p;
      while (is_digit(*p)) ++p;
      frac_end = p;
    }
    if (int_end == int_begin && frac_end == frac_begin) malformed(start);
    std::int64_t exponent = 0;
    if (*p == 'E' || *p == 'e' || *p == 'D' || *p == 'd') {
      ++p;
      bool exp_negative = false;
      if (*p == '+' || *p == '-') {
        exp_negative = *p == '-';
        ++p;
      }
      if (!is_digit(*p)) malformed(start);
      while (is_digit(*p)) {
        exponent = std::min<std::int64_t>(exponent * 10 + digit_of(*p), 1000000000);
        ++p;
      }
      if (exp_negative) exponent = -exponent;
    }
    // The whole part has (integer digits + exponent) digits: the integer
    // digits followed by the fraction digits, then zeros.
    const std::int64_t int_digits = int_end - int_begin;
    const std::int64_t frac_digits = frac_end - frac_begin;
    const std::int64_t whole_digits = int_digits + exponent;
    std::uint32_t acc = 0;
    for (std::int64_t i = 0; i < whole_digits && i < int_digits + frac_digits; ++i) {
      const char c = i < int_digits ? int_begin[i] : frac_begin[i - int_digits];
      acc = acc * 10u + digit_of(c);
    }
    // 10^16 is a multiple of 2^16: from 16 trailing zeros on the result is 0.
    for (std::int64_t z = std::max<std::int64_t>(0, int_digits + frac_digits);
         z < whole_digits && z < int_digits + frac_digits + 16; ++z) {
      acc *= 10u;
    }
    v = to_height(acc, negative);
    return p;
  }

  // Passes over the rest of the current line, its line feed included. False
  // when the file had ended before it (the line does not exist).
  bool skip_line() {
    bool any = false;
    for (;;) {
      if (pos_ == lim_ && !next_block()) return any;
      any = true;
      const void* nl = std::memchr(pos_, '\n', static_cast<std::size_t>(lim_ - pos_));
      if (nl != nullptr) {
        pos_ = static_cast<const char*>(nl) + 1;
        ++line_;
        return true;
      }
      pos_ = lim_;
    }
  }

  // The region is used up: carries its unread tail to the front, reads the
  // next block and sets the new region. False when no character is left.
  bool next_block() {
    if (lim_ < fill_) *lim_ = saved_;
    const std::size_t carry = static_cast<std::size_t>(fill_ - lim_);
    std::memmove(base_, lim_, carry);
    fill_ = base_ + carry;
    while (!eof_ && fill_ < base_ + kBlockBytes) {
      const std::size_t want = static_cast<std::size_t>(base_ + kBlockBytes - fill_);
      const std::size_t got = std::fread(fill_, 1, want, f_);
      fill_ += got;
      if (got < want) {
        if (std::ferror(f_)) {
          fail(std::string("read failed: ") + std::strerror(errno));
        }
        eof_ = true;
      }
    }
    lim_ = fill_;
    bounded_ = true;
    if (!eof_) {
      // End the region after the last separator; with none in a full block
      // the region is the whole block and a value reaching its end is too long.
      char* q = fill_;
      while (q > base_ && !kValueEnd[static_cast<unsigned char>(q[-1])]) --q;
      if (q > base_) {
        lim_ = q;
      } else {
        bounded_ = false;
      }
    }
    saved_ = *lim_;
    *lim_ = '\0';
    pos_ = base_;
    return lim_ > pos_;
  }

  [[noreturn]] void malformed(const char* start) {
    const char* q = start;
    std::string shown;
    for (; q < lim_ && !kValueEnd[static_cast<unsigned char>(*q)]; ++q) {
      const unsigned char c = static_cast<unsigned char>(*q);
      if (shown.size() < 40) shown += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    }
    if (q == lim_ && !bounded_) {
      fail_here("a value longer than " + std::to_string(kBlockBytes) + " characters");
    }
    fail_here("malformed value \"" + shown + "\"");
  }

  [[noreturn]] void fail_here(const std::string& what) {
    fail("row " + std::to_string(row_) + " (line " + std::to_string(line_) + "): " + what);
  }

  [[noreturn]] void fail(const std::string& what) {
    io_error_end("reading a terrain tile", path_, what);
  }

  std::FILE* f_;
  std::string path_;
  Array<char> block_;
  char* base_;
  const char* pos_;
  char* lim_;
  char* fill_;
  char saved_ = '\0';
  bool eof_ = false;
  bool bounded_ = true;    // the region ends at a separator or at the end of the file
  std::int64_t line_ = 1;  // line of the file that holds pos_
  std::int32_t row_ = 0;
  Array<std::uint16_t> line_starts_, line_ends_;  // work of common_line()
  Array<std::uint64_t> line_signs_;
};

// ---------------------------------------------------------------------------
// Log lines and the open-error block

// Writes the open-error block; returns its first line, the failure's message.
std::string log_open_error(const TilePath& fname) {
  static constexpr const char* kStars = "*************************************************";
  static constexpr const char* kBang = "***********!!!!!!!!!!!!!!!!!********************";
  std::string message = log_print_text({"Error opening input topo data.**********************"});
  log_print({"   Filename = ", fname});
  log_print({kStars});
  log_print({kBang});
  log_print({kBang});
  log_print({kBang});
  log_print({" M I S S I N G   S O M E   D A T A !!!!!!!!!!!!"});
  log_print({kBang});
  log_print({kBang});
  log_print({kBang});
  log_print({kStars});
  return message;
}

// Opens an existing tile for reading. A directory is not a text file: it
// counts as a tile that cannot be opened, although the C library opens it.
bool open_tile(File& file, const TilePath& fname) {
  if (!file.open(fname.view(), OpenMode::read_existing)) return false;
  struct stat st;
  if (::fstat(::fileno(file.stream()), &st) == 0 && S_ISDIR(st.st_mode)) {
    file.close();
    return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tile range and table

void build_tile_table(const GridWindow& win, TileTable& table, Array<std::int16_t>& iht) {
  // One tile row or column more on the negative side: an edge below 0 moves
  // down to the next multiple of 5 below it, even when it is one itself.
  std::int32_t inc[4] = {0, 0, 0, 0};
  if (win.apmn < 0.0f) inc[0] = -1;
  if (win.apmx < 0.0f) inc[1] = -1;
  if (win.almn < 0.0f) inc[2] = -1;
  if (win.almx < 0.0f) inc[3] = -1;
  auto edge = [](std::int32_t inc_n, float a) {
    return wrap_mul(5, trunc_i32(real(inc_n) + a / 5.0f));
  };
  TileTable& t = table;
  t.minlat = edge(inc[0], win.apmn);
  t.maxlat = edge(inc[1], win.apmx);
  t.minlon = edge(inc[2], win.almn);
  t.maxlon = edge(inc[3], win.almx);
  const std::int32_t nrows = wrap_add(wrap_div(wrap_sub(t.maxlat, t.minlat), 5), 1);
  const std::int32_t ncols = wrap_add(wrap_div(wrap_sub(t.maxlon, t.minlon), 5), 1);
  t.ntiles = wrap_mul(ncols, nrows);
  log_print({t.minlat, t.maxlat, t.minlon, t.maxlon, t.ntiles});
  log_print({nrows, ncols});

  t.ctile.acquire(t.ntiles);
  t.tfn.acquire(t.ntiles);
  t.tfx.acquire(t.ntiles);
  t.tln.acquire(t.ntiles);
  t.tlx.acquire(t.ntiles);
  iht.acquire(kTileSide, kTileSide);

  // Numbers that do not fit in two digits are written "**".
  static const LogLayout kName("'srtm_' I2.2 '_' I2.2 '.asc'");
  std::int32_t n = 0;
  for (std::int64_t lat = t.minlat; lat <= t.maxlat && n < t.ntiles; lat += 5) {
    for (std::int64_t lon = t.minlon; lon <= t.maxlon && n < t.ntiles; lon += 5) {
      ++n;
      const auto column = static_cast<std::int32_t>((lon + 180) / 5 + 1);
      const auto row = static_cast<std::int32_t>((60 - lat) / 5);
      t.ctile(n).assign(format_layout(kName, {column, row}));
      log_print({"file=", t.ctile(n)});
      t.tfn(n) = real(static_cast<std::int32_t>(lat));
      t.tfx(n) = real(static_cast<std::int32_t>(lat + 5));
      t.tln(n) = real(static_cast<std::int32_t>(lon));
      t.tlx(n) = real(static_cast<std::int32_t>(lon + 5));
    }
  }
}

// ---------------------------------------------------------------------------
// Tile loop

bool tile_selected(const TileTable& table, std::int32_t n, const GridWindow& win) {
  const float tfn = table.tfn(n), tfx = table.tfx(n), tln = table.tln(n), tlx = table.tlx(n);
  // Every comparison is made, so a NaN raises the invalid flag whatever the
  // other results are.
  const bool lat_meets = (tfx >= win.apmn) & (win.apmx >= tfn);
  const bool check1 = (tlx >= win.almn) & (win.almx >= tln);
  const bool check2 = (win.almn < -180.0f) & (tln > 0.0f) & (tlx >= win.almn + 360.0f);
  const bool check3 =
      (win.almx > 180.0f) & (tlx < 0.0f) & (win.almn >= tln) & (win.almx - 360.0f >= tln);
  return lat_meets & (check1 | check2 | check3);
}

TilePath tile_path(std::string_view topo_in, std::string_view name) {
  const std::size_t k = topo_in.find(' ');
  const std::string_view prefix =
      (k == std::string_view::npos || k == 0) ? std::string_view() : topo_in.substr(0, k);
  std::string path(prefix);
  path += name;
  TilePath fname;
  fname.assign(path);
  return fname;
}

TileColumns tile_columns(float awlo, float aelo, std::int32_t nlon, const GridWindow& win) {
  TileColumns c;
  // The first two branches measure a window edge on the far side of the
  // 180-degree meridian in the tile's own longitudes.
  if (win.almn < -180.0f && awlo > 0.0f) {
    c.nwd = trunc_i32((awlo - (win.almn + 360.0f)) / kR30s);
  } else if (win.almn > 0.0f && awlo < 0.0f) {
    c.nwd = trunc_i32((awlo - (win.almn - 360.0f)) / kR30s);
  } else {
    c.nwd = trunc_i32((awlo - win.almn) / kR30s);
  }
  if (win.almx < 0.0f && aelo > 0.0f) {
    c.ned = trunc_i32((aelo - (win.almx + 360.0f)) / kR30s);
  } else if (win.almx > 180.0f && aelo < 0.0f) {
    c.ned = trunc_i32((aelo - (win.almx - 360.0f)) / kR30s);
  } else {
    c.ned = trunc_i32((aelo - win.almx) / kR30s);
  }
  // Four columns of margin beyond the window's edge where it falls in the
  // tile, never past the tile's own first and last column.
  c.nlo1 = c.nwd > 0 ? 1 : std::max<std::int32_t>(1, wrap_sub(wrap_sub(0, c.nwd), 4));
  c.nlo2 = c.ned >= 0 ? std::min<std::int32_t>(nlon, wrap_add(wrap_sub(nlon, c.ned), 4)) : nlon;
  return c;
}

void read_tile_text(std::FILE* f, std::string_view path, std::int32_t ncols, std::int32_t nrows,
                    std::int16_t* out) {
  TileText text(f, path);
  text.skip_header();
  for (std::int32_t r = 1; r <= nrows; ++r) {
    text.read_row(r, out + static_cast<std::ptrdiff_t>(r - 1) * ncols, ncols);
  }
}

bool load_tile(const TileTable& table, std::int32_t n, const GridWindow& win,
               std::string_view topo_in, Array<std::int16_t>& iht, CurrentTile& tile) {
  if (!tile_selected(table, n, win)) return false;

  const TilePath fname = tile_path(topo_in, table.ctile(n).view());
  const float awlo = table.tln(n), aelo = table.tlx(n);
  const float asla = table.tfn(n), anla = table.tfx(n);
  const std::int32_t nlon = wrap_add(trunc_i32((aelo - awlo) / kR30s), 1);
  const std::int32_t nlat = wrap_add(trunc_i32((anla - asla) / kR30s), 1);
  const TileColumns cols = tile_columns(awlo, aelo, nlon, win);

  if (nlat != kTileSide || nlon != kTileSide) {
    std::string message = log_print_text({"Unexpected tile size:", nlon, nlat});
    log_print({"Should be 6001 x 6001"});
    log_print({"Abort..."});
    failure_stop(std::move(message));
  }

  if (file_exists(fname.view())) {
    File file;
    if (!open_tile(file, fname)) {
      failure_stop(log_open_error(fname));
    }
    read_tile_text(file.stream(), file.path(), nlon, nlat, iht.data());
    file.close();
    log_print({"Lendo arquivo:", fname});
  } else {
    log_print({"Preenchendo arquivo:", fname});
    iht.fill(0);
  }
  for (std::int16_t& h : iht.span()) h = h < 0 ? std::int16_t{0} : h;

  tile.awlo = awlo;
  tile.alt0d = anla;
  tile.nlat = nlat;
  tile.nlo1 = cols.nlo1;
  tile.nlo2 = cols.nlo2;
  return true;
}

void release_tile_arrays(TileTable& table, Array<std::int16_t>& iht) {
  table.tfn.release();
  table.tfx.release();
  table.tln.release();
  table.tlx.release();
  iht.release();
}

}  // namespace prep
