// Placeholder: conh12 and ced_ij are being written.
#include "prep/topo/layout.hpp"

namespace prep {

void conh12(std::span<const float>, std::int32_t, std::int32_t, std::span<float>, std::int32_t,
            std::int32_t) {}
void ced_ij(float, float, float& xpts, float& ypts, std::span<const std::int32_t>) {
  xpts = ypts = kCedFill;
}

}  // namespace prep
