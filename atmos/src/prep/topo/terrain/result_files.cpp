// Placeholder: this step is being written.
#include "prep/topo/terrain/result_files.hpp"

namespace prep {

void write_roughness_file(const Array<float>&, RecordFile&) {}
void convert_and_sample(const Array<float>&, const Array<float>&, Array<float>&, Array<float>&) {}
void elevated_water_cleanup(Array<float>&, Array<float>&, Array<std::int32_t>&,
                            Array<std::int32_t>&) {}
void write_terrain_file(const Array<float>&, const Array<float>&, std::string_view) {}

}  // namespace prep
