// The three ways a run ends: the stop (exit status 0 after the normal end, 1
// after a failure that the program reports in its log), the input and output
// error end and the memory error end (both exit status 127).
//
// A routine that ends the run throws RunEnd; only run_program() catches it,
// after stack unwinding has closed every file that was still open. Unit tests
// catch RunEnd to check that a call ends the run and how.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace prep {

inline constexpr int kExitStop = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitError = 127;

struct RunEnd {
  int status;          // process exit status
  std::string report;  // for standard error: the failure's message lines, or
                       // the error report (empty for the normal end)
};

// The stop at the normal end of the run.
[[noreturn]] void stop();

// The stop after a failure that the program reports in its log. `message` is
// the failure's message line as the log holds it (log_print_text); it goes to
// standard error as well, so that it is seen when the log goes to a file.
[[noreturn]] void failure_stop(std::string message);

// An input or output failure that no caller handles. `operation` says what the
// program was doing (and where), `path` names the file, `what` says what was
// wrong, including the line or record number where there is one.
[[noreturn]] void io_error_end(std::string_view operation, std::string_view path,
                               std::string_view what);

// A request for an array that cannot be satisfied.
[[noreturn]] void memory_error_end(std::size_t bytes);

// Process start-up of the floating-point environment: flush-to-zero and
// denormals-are-zero for the whole run, every exception flag cleared.
void set_float_environment();

// One warning line per raised floating-point exception flag, in the fixed
// order invalid, divide-by-zero, overflow, underflow, inexact.
std::string float_flag_warnings();

// Runs `body` as the whole run: sets up the floating-point environment, ends
// the run the way `body` asks (a RunEnd), writes the flag warnings and the stop
// notice or the error report to standard error, flushes the log and returns
// the exit status.
int run_program(void (*body)());

}  // namespace prep
