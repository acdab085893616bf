// Placeholder: this step is being written.
#include "prep/topo/terrain/tiles.hpp"

namespace prep {

void build_tile_table(const GridWindow&, TileTable&, Array<std::int16_t>&) {}
bool load_tile(const TileTable&, std::int32_t, const GridWindow&, std::string_view,
               Array<std::int16_t>&, CurrentTile&) { return false; }
void release_tile_arrays(TileTable&, Array<std::int16_t>&) {}

}  // namespace prep
