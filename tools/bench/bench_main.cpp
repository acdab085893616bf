// bench [--data=DIR] [--no-whole-run] [--no-function-check] [Google Benchmark flags]
//
// Generates its own full tiles under DIR (default bench-data; about 1 s and
// 130 MB per tile, kept for later runs), then measures the tile reader (MB/s),
// the placement (ns per subpoint) and a whole run of the program on a 4-tile
// case (phase times and peak resident memory); counts the subpoints of the
// placement tile that the C library's float functions would place
// differently from the project's correctly rounded ones.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_data.hpp"
#include "function_check.hpp"
#include "prep/util/run_end.hpp"
#include "whole_run.hpp"

int main(int argc, char** argv) {
  bool whole_run = true;
  bool function_check = true;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--data=", 7) == 0) {
      bench::data_dir() = argv[i] + 7;
    } else if (std::strcmp(argv[i], "--no-whole-run") == 0) {
      whole_run = false;
    } else if (std::strcmp(argv[i], "--no-function-check") == 0) {
      function_check = false;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int n = static_cast<int>(rest.size());
  // The program's floating-point setting: flush-to-zero, denormals-are-zero.
  prep::set_float_environment();
  if (whole_run) bench::whole_run_program();
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (function_check) bench::function_check_report();
  if (whole_run) bench::whole_run_report();
  return 0;
}
