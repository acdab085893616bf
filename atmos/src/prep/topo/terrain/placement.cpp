// Placeholder: this step is being written.
#include "prep/topo/terrain/placement.hpp"

namespace prep {

void create_box_arrays(std::int32_t, BoxSums&) {}
void place_tile(const Array<std::int16_t>&, const CurrentTile&, const GridWindow&, BoxSums&) {}
void quadrant_means(BoxSums&) {}

}  // namespace prep
