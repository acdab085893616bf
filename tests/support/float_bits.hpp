// Floats by their bits, and code run without the program's floating-point
// setting (the tests run, as the program does, with flush-to-zero and
// denormals-are-zero set).
#pragma once

#include <xmmintrin.h>

#include <bit>
#include <cstdint>

namespace prep::test {

inline std::uint32_t bits(float x) {
  return std::bit_cast<std::uint32_t>(x);
}
inline float from_bits(std::uint32_t b) {
  return std::bit_cast<float>(b);
}

// Flush-to-zero and denormals-are-zero (MXCSR bits 15 and 6) cleared for
// the life of the object.
class WithoutFlushToZero {
 public:
  WithoutFlushToZero() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ & ~0x8040u); }
  ~WithoutFlushToZero() { _mm_setcsr(saved_); }
  WithoutFlushToZero(const WithoutFlushToZero&) = delete;
  WithoutFlushToZero& operator=(const WithoutFlushToZero&) = delete;

 private:
  unsigned saved_;
};

}  // namespace prep::test
