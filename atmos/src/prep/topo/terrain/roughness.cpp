// Directional effective roughness. With the reference height zh = zha/2 the
// roughness length z0eff of a direction satisfies the drag-partition relation
//
//   1/ln^2(zh/z0eff) = 1/ln^2(zh/z0) + (cd/(2 vk^2)) zas,
//
// so a direction without obstacles keeps z0 and every obstacle raises it.
// All arithmetic is 32-bit, in the grouping written.
#include "prep/topo/terrain/roughness.hpp"

#include <cmath>
#include <cstdint>

#include "prep/util/log.hpp"
#include "prep/util/numeric.hpp"

namespace prep {

namespace {

constexpr std::int32_t kDirections = 4;  // directions of the roughness

}  // namespace

RoughnessConstants roughness_constants() {
  RoughnessConstants c;
  c.a = 6371229.0f;
  c.z0 = 0.15f;
  c.cd = 0.6f;
  c.vk = 0.4f;
  // vk*vk is rounded to 32 bits (0.16000001) before the division: 6.2499995.
  c.rvk2 = 1.0f / (c.vk * c.vk);
  c.rz0 = 1.0f / c.z0;
  c.dmin = 1.0e-6f;
  c.hmin = 2.0f * c.z0 + c.dmin;
  c.wtamin = c.dmin;
  static const LogLayout kDefined("' constants defined'");
  log_write(kDefined);
  return c;
}

std::int32_t tentative_roughness(std::span<const float> h, float sl, std::int32_t k, std::int32_t m,
                                 const RoughnessConstants& rc) {
  float saob = 0.0f;
  float shhob = 0.0f;
  for (const float hi : h) {
    saob = saob + hi;
    shhob = shhob + hi * hi;
  }
  const float hob = shhob / saob;
  const float el = std::log((rc.rz0 * 0.5f) * hob);
  float wtarea = 1.0f / (el * el) + (saob * ((rc.cd * 0.5f) * rc.rvk2)) / sl;
  if (rc.wtamin > wtarea) {
    // Only a negative line length (a negative step, or a row beyond 90
    // degrees of rotated latitude) gets here; the floor drives the result to 0.
    static const LogLayout kNonpositive("' nonpositive tentative wtarea' F20.10 I8 I8");
    log_write(kNonpositive, {wtarea, k, m});
    wtarea = rc.wtamin;
  }
  return trunc_i32((hob * 0.5f) / std::exp(1.0f / std::sqrt(wtarea)));
}

void frame_values(std::int32_t k, const RoughnessConstants& rc, RoughnessFields& fields) {
  for (std::int32_t m = 1; m <= kDirections; ++m) {
    fields.z0eff(k, m) = rc.z0;
    fields.zha(k, m) = 0.0f;
    fields.zas(k, m) = 0.0f;
  }
}

void direction_roughness(std::int32_t k, const float htadir[4], const float hhadir[4],
                         const float ds[4], float rarea, const RoughnessConstants& rc,
                         RoughnessFields& fields) {
  float ao[4];
  float ha[4];
  for (int i = 0; i < 4; ++i) {
    ao[i] = (ds[i] * htadir[i]) * rarea;
    ha[i] = hhadir[i] / htadir[i];
  }
  for (std::int32_t m = 1; m <= kDirections; ++m) {
    float zha = ha[m - 1];
    if (rc.hmin >= zha) zha = rc.hmin;
    float zas = ao[m - 1];
    if (0.0f > zas) {
      // The line names zha but reports zas, the value tested.
      static const LogLayout kNegative("' negative zha(k,m,1)' F20.10 I8 I8");
      log_write(kNegative, {zas, k, m});
      zas = 0.0f;
    }
    const float el = std::log((rc.rz0 * 0.5f) * zha);
    const float wtarea = 1.0f / (el * el) + ((rc.cd * 0.5f) * rc.rvk2) * zas;
    fields.zha(k, m) = zha;
    fields.zas(k, m) = zas;
    fields.z0eff(k, m) = (zha * 0.5f) / std::exp(1.0f / std::sqrt(wtarea));
  }
}

// The per-point loop and the obstacle report are not built yet.
void obstacle_report_setup(ObstacleCounts&) {}
void effective_roughness(const Array<float>&, const Array<float>&, const Array<std::int32_t>&,
                         const Array<float>&, const CompactIndex&, const RoughnessConstants&,
                         ObstacleCounts&, RoughnessFields&) {}
void obstacle_report(ObstacleCounts&) {}

}  // namespace prep
