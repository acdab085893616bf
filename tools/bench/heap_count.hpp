// Live heap bytes of the benchmark process, counted by replacing the global
// allocation functions: all requests, and separately the array requests
// (the per-run arrays are the only users of the nothrow array form).
#pragma once

#include <cstddef>

namespace bench {

struct HeapCount {
  std::size_t live = 0, peak = 0;              // every request
  std::size_t array_live = 0, array_peak = 0;  // nothrow array requests
};

HeapCount heap_count();
// Sets the peaks to the live values.
void reset_heap_peaks();

}  // namespace bench
