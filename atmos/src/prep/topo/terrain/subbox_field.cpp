// Placeholder: this step is being written.
#include "prep/topo/terrain/subbox_field.hpp"

namespace prep {

void subbox_height_field(BoxSums&, Array<float>&, Array<float>&) {}

}  // namespace prep
