// Placeholder: this step is being written.
#include "prep/topo/seamask/classify.hpp"

namespace prep {

template <class T>
float classify_point(const ClassifyParams&, std::span<const T>, std::int32_t, std::int32_t,
                     std::int32_t, float, float) {
  return 1.0f;
}
template float classify_point<float>(const ClassifyParams&, std::span<const float>, std::int32_t,
                                     std::int32_t, std::int32_t, float, float);
template float classify_point<std::int32_t>(const ClassifyParams&, std::span<const std::int32_t>,
                                            std::int32_t, std::int32_t, std::int32_t, float, float);
void hpoint_position(std::int32_t, std::int32_t, std::int32_t, std::int32_t& i, std::int32_t& j) {
  i = j = 0;
}
void position_degrees(float, float, float& glatd, float& glond) { glatd = glond = 0.0f; }

}  // namespace prep
