// bench [--data=DIR] [--no-whole-run] [Google Benchmark flags]
//
// Generates its own full tiles under DIR (default bench-data; about 1 s and
// 130 MB per tile, kept for later runs), then measures the tile reader (MB/s),
// the placement (ns per subpoint) and a whole run of the program on a 4-tile
// case (phase times and peak resident memory).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_data.hpp"
#include "prep/util/run_end.hpp"
#include "whole_run.hpp"

int main(int argc, char** argv) {
  bool whole_run = true;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--data=", 7) == 0) {
      bench::data_dir() = argv[i] + 7;
    } else if (std::strcmp(argv[i], "--no-whole-run") == 0) {
      whole_run = false;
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
  if (whole_run) bench::whole_run_report();
  return 0;
}
