// Placeholder: this step is being written.
#include "prep/topo/terrain/box_heights.hpp"

namespace prep {

void generator_geography(Array<float>&, Array<float>&) {}
void box_height_loop(const BoxSums&, const Array<float>&, const CompactIndex&, bool, Array<float>&,
                     Array<float>&) {}
void mean_box_height(BoxSums&, Array<float>&) {}
void valley_test(const Array<float>&, const Array<float>&, const CompactIndex&, Array<float>&) {}

}  // namespace prep
