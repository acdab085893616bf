// Placeholder: this step is being written.
#include "prep/topo/terrain/statistics.hpp"

namespace prep {

void source_statistics(const BoxSums&, std::int32_t, Array<std::int32_t>&, SourceHistograms&) {}

}  // namespace prep
