// Conversions between 32-bit reals and integers with results defined for
// every input.
#pragma once

#include <cstdint>
#include <limits>

namespace prep {

// A real converted to an integer by truncation toward zero. A value outside
// the int32 range, or NaN, gives INT32_MIN (the x86-64 hardware result)
// instead of undefined behaviour.
inline std::int32_t trunc_i32(float x) {
  if (!(x >= -2147483648.0f && x < 2147483648.0f)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(x);
}

// Real of an integer, rounded to the nearest 32-bit float.
inline float real(std::int32_t i) { return static_cast<float>(i); }

// Integer arithmetic that wraps modulo 2^32 like the hardware, for formulas
// that could overflow on nonsensical configuration values.
inline std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t wrap_sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int32_t wrap_mul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
// Integer division truncating toward zero; INT32_MIN / -1 wraps, x / 0 gives 0.
inline std::int32_t wrap_div(std::int32_t a, std::int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return wrap_sub(0, a);
  return a / b;
}

}  // namespace prep
