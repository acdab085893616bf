// The floating-point settings a function is checked under, and its exception
// flags, read call by call.
#pragma once

#include <cstdint>

#if !defined(__x86_64__)
#include <cfenv>
#endif

namespace check {

// The program runs with flush-to-zero and denormals-are-zero; the functions
// must give the same bits and flags without them (IEEE default).
enum class FloatMode : std::uint8_t { program, ieee };
inline constexpr FloatMode kModes[] = {FloatMode::program, FloatMode::ieee};

// Exception flags as a bit set (the bits of the MXCSR status on x86-64).
// Inexact may be raised freely and the denormal-operand flag is none of C's,
// so only these four are checked.
inline constexpr unsigned kInvalid = 0x01;
inline constexpr unsigned kDivideByZero = 0x04;
inline constexpr unsigned kOverflow = 0x08;
inline constexpr unsigned kUnderflow = 0x10;
inline constexpr unsigned kCheckedFlags = kInvalid | kDivideByZero | kOverflow | kUnderflow;

#if defined(__x86_64__)

// MXCSR: every exception masked, round to nearest; flush-to-zero (bit 15) and
// denormals-are-zero (bit 6) for the program's setting.
constexpr std::uint32_t control_word(FloatMode m) {
  return m == FloatMode::program ? 0x9FC0u : 0x1F80u;
}

// Sets the mode of this thread and clears its flags. The memory clobber keeps
// the loads of the arguments that follow after it.
[[gnu::always_inline]] inline void start_calls(FloatMode m) {
  const std::uint32_t csr = control_word(m);
  asm volatile("ldmxcsr %0" : : "m"(csr) : "memory");
}

// The checked flags raised since start_calls. The results must have been
// stored to memory before (the memory clobber keeps those stores before it).
[[gnu::always_inline]] inline unsigned raised_flags() {
  std::uint32_t csr;
  asm volatile("stmxcsr %0" : "=m"(csr) : : "memory");
  return csr & kCheckedFlags;
}

#else

// Elsewhere only the IEEE setting exists; the flags come from <cfenv>.
[[gnu::always_inline]] inline void start_calls(FloatMode) {
  std::feclearexcept(FE_ALL_EXCEPT);
  asm volatile("" : : : "memory");
}

[[gnu::always_inline]] inline unsigned raised_flags() {
  asm volatile("" : : : "memory");
  const int f = std::fetestexcept(FE_ALL_EXCEPT);
  return ((f & FE_INVALID) != 0 ? kInvalid : 0u) | ((f & FE_DIVBYZERO) != 0 ? kDivideByZero : 0u) |
         ((f & FE_OVERFLOW) != 0 ? kOverflow : 0u) | ((f & FE_UNDERFLOW) != 0 ? kUnderflow : 0u);
}

#endif

// The setting under which references are computed and arguments generated.
inline void use_ieee_mode() {
  start_calls(FloatMode::ieee);
}

}  // namespace check
