#include "prep/util/run_end.hpp"

#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "prep/util/files.hpp"
#include "prep/util/log.hpp"

namespace prep {

void stop() { throw RunEnd{kExitStop, {}}; }

void failure_stop(std::string message) {
  throw RunEnd{kExitFailure, std::move(message)};
}

void io_error_end(std::string_view operation, std::string_view path, std::string_view what) {
  std::string report = "rarered: input/output error while ";
  report += operation;
  report += "\n  file: ";
  report += path.empty() ? std::string_view("(none)") : path;
  report += "\n  error: ";
  report += what;
  report += '\n';
  throw RunEnd{kExitError, std::move(report)};
}

void memory_error_end(std::size_t bytes) {
  throw RunEnd{kExitError,
               "rarered: memory request of " + std::to_string(bytes) + " bytes failed\n"};
}

void set_float_environment() {
#if defined(__x86_64__) || defined(__i386__)
  // MXCSR bit 15 flush-to-zero, bit 6 denormals-are-zero.
  _mm_setcsr(_mm_getcsr() | 0x8040u);
#elif defined(__aarch64__)
  // FPCR bit 24 (FZ): denormal results are flushed to zero and denormal
  // operands taken as zero, as MXCSR's two bits do on x86-64.
  std::uint64_t fpcr;
  __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
  fpcr |= std::uint64_t{1} << 24;
  __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
  std::feclearexcept(FE_ALL_EXCEPT);
}

std::string float_flag_warnings() {
  struct Flag {
    int bit;
    const char* name;
  };
  static constexpr Flag kFlags[] = {{FE_INVALID, "ieee_invalid"},
                                    {FE_DIVBYZERO, "ieee_divide_by_zero"},
                                    {FE_OVERFLOW, "ieee_overflow"},
                                    {FE_UNDERFLOW, "ieee_underflow"},
                                    {FE_INEXACT, "ieee_inexact"}};
  std::string lines;
  for (const Flag& f : kFlags) {
    if (std::fetestexcept(f.bit)) {
      lines += "Warning: ";
      lines += f.name;
      lines += " is signaling\n";
    }
  }
  return lines;
}

int run_program(void (*body)()) {
  set_float_environment();
  RunEnd end{kExitStop, {}};
  try {
    body();
    end = RunEnd{kExitError, "rarered: internal error: the run returned without a stop\n"};
  } catch (RunEnd& e) {
    end = std::move(e);
  } catch (const std::bad_alloc&) {
    end = RunEnd{kExitError, "rarered: memory request failed\n"};
  } catch (const std::exception& e) {
    end = RunEnd{kExitError, std::string("rarered: internal error: ") + e.what() + "\n"};
  }
  // Both stops write the flag warnings and the stop notice; an error end its report.
  auto is_stop = [&end] { return end.status == kExitStop || end.status == kExitFailure; };
  // Unwinding closed every file; a close that failed turns the end into an error end.
  if (is_stop()) {
    std::string close_failure = take_close_failure();
    if (!close_failure.empty()) end = RunEnd{kExitError, close_failure};
  }
  if (is_stop()) {
    // The flags are read before anything else touches the environment.
    std::string warnings = float_flag_warnings();
    if (!log_flush()) {
      end = RunEnd{kExitError,
                   "rarered: input/output error while writing the log to standard output\n"};
    } else {
      std::fputs(end.report.c_str(), stderr);
      std::fputs(warnings.c_str(), stderr);
      std::fputs("STOP rarered: run ended\n", stderr);
    }
  } else {
    log_flush();
  }
  if (!is_stop()) std::fputs(end.report.c_str(), stderr);
  std::fflush(stderr);
  return end.status;
}

}  // namespace prep
