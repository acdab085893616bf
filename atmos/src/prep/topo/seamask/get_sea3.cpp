// Placeholder: this step is being written.
#include "prep/topo/seamask/get_sea3.hpp"

namespace prep {

void get_sea3(Array<float>& isea) { isea.fill(1.0f); }

}  // namespace prep
