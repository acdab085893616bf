// Placeholder: this step is being written.
#include "prep/topo/seamask/get_sea.hpp"

namespace prep {

void get_sea(Array<float>& isea, std::int32_t, std::int32_t) { isea.fill(1.0f); }

}  // namespace prep
