// Placeholder: this step is being written.
#include "prep/topo/terrain/roughness.hpp"

namespace prep {

RoughnessConstants roughness_constants() { return {}; }
void obstacle_report_setup(ObstacleCounts&) {}
void effective_roughness(const Array<float>&, const Array<float>&, const Array<std::int32_t>&,
                         const Array<float>&, const CompactIndex&, const RoughnessConstants&,
                         ObstacleCounts&, RoughnessFields&) {}
void obstacle_report(const ObstacleCounts&) {}

}  // namespace prep
