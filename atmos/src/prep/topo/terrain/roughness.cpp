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

#include "prep/topo/terrain/obstacles.hpp"
#include "prep/util/elementary.hpp"
#include "prep/util/log.hpp"
#include "prep/util/numeric.hpp"
#include "prep/util/zcommons.hpp"

namespace prep {

namespace {

// The row index is the obstacle count plus one, so counts 0 to 16 fit.
constexpr std::int32_t kRows = 17;       // histogram rows: obstacle count + 1
constexpr std::int32_t kDirections = 4;  // directions of the roughness
constexpr std::int32_t kCategories = 4;  // data categories isorc + 1

}  // namespace

// The derived constants use the fields set before them, so the order of these assignments matters.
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
  // Twice z0 makes zh equal z0, where the logarithm in direction_roughness is zero and its
  // reciprocal infinite. The added dmin keeps the logarithm just above zero.
  c.hmin = 2.0f * c.z0 + c.dmin;
  c.wtamin = c.dmin;
  static const LogLayout kDefined("' constants defined'");
  log_write(kDefined);
  return c;
}

// Must run before effective_roughness, which only adds to these counts.
void obstacle_report_setup(ObstacleCounts& counts) {
  counts.kndir.acquire(kRows, kDirections, kCategories);
  counts.kldir.acquire(kRows, kDirections, kCategories);
  counts.kwdir.acquire(kRows, kDirections, kCategories);
  static const LogLayout kZeroed("' statistics zeroed out'");
  log_write(kZeroed);
  log_print({"memory here?"});
}

std::int32_t tentative_roughness(std::span<const float> h, float sl, std::int32_t k, std::int32_t m,
                                 const RoughnessConstants& rc) {
  float saob = 0.0f;
  float shhob = 0.0f;
  for (const float hi : h) {
    saob = saob + hi;
    shhob = shhob + hi * hi;
  }
  // Mean height weighted by height, so taller obstacles dominate: 10 m and 30 m give 1000 / 40 =
  // 25 m, not 20 m.
  const float hob = shhob / saob;
  // Heights of at least 0.5 m keep the argument at or above about 1.67, so el stays clear of zero
  // and can be squared and inverted below.
  const float el = log32((rc.rz0 * 0.5f) * hob);
  // Height sum over line length plays the part of zas here, as the drag term of a single line.
  float wtarea = 1.0f / (el * el) + (saob * ((rc.cd * 0.5f) * rc.rvk2)) / sl;
  if (rc.wtamin > wtarea) {
    // Only a negative line length (a negative step, or a row beyond 90
    // degrees of rotated latitude) gets here; the floor drives the result to 0.
    static const LogLayout kNonpositive("' nonpositive tentative wtarea' F20.10 I8 I8");
    log_write(kNonpositive, {wtarea, k, m});
    wtarea = rc.wtamin;
  }
  // Solves the drag relation for the roughness length, then drops the fraction. One 100 m obstacle
  // on a 1000 m line gives wtarea 0.0296 + 0.1875 = 0.2171 and 50 / 8.55 = 5.85, returned as 5.
  return trunc_i32((hob * 0.5f) / exp32(1.0f / std::sqrt(wtarea)));
}

// zha is set to 0 here, while direction_roughness raises small values to hmin.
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
    // Strip width times height sum over box area is dimensionless. Four 50 m obstacles in a 1000 m
    // strip of a 10 km square box give 1000 * 200 * 1e-8 = 0.002.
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
      // With zas at zero the exponential undoes the logarithm and z0eff comes back as z0, apart
      // from rounding.
      zas = 0.0f;
    }
    const float el = log32((rc.rz0 * 0.5f) * zha);
    const float wtarea = 1.0f / (el * el) + ((rc.cd * 0.5f) * rc.rvk2) * zas;
    fields.zha(k, m) = zha;
    fields.zas(k, m) = zas;
    // For the four 50 m obstacles above, zha is 50 and wtarea is 0.0382 + 0.00375 = 0.04196, which
    // raises z0eff from 0.15 to about 0.19 m.
    fields.z0eff(k, m) = (zha * 0.5f) / exp32(1.0f / std::sqrt(wtarea));
  }
}

// Each call enters the point in category plane 1 and again in plane l.
void count_obstacles(ObstacleCounts& counts, std::int32_t m, std::int32_t l, float ndir,
                     float smkk) {
  const std::int32_t ndirp = trunc_i32(ndir + 1.0f);
  counts.kndir(ndirp, m, 1) += 1;
  counts.kndir(ndirp, m, l) += 1;
  // A mask of exactly 0.5 goes to kldir. Since one side is raised with every kndir entry, kndir
  // equals kldir + kwdir in each cell.
  Array<std::int32_t>& side = smkk > 0.5f ? counts.kwdir : counts.kldir;
  side(ndirp, m, 1) += 1;
  side(ndirp, m, l) += 1;
}

void effective_roughness(const Array<float>& hssb, const Array<float>& hbm2,
                         const Array<std::int32_t>& isorc, const Array<float>& smk,
                         const CompactIndex& ci, const RoughnessConstants& rc,
                         ObstacleCounts& counts, RoughnessFields& fields) {
  const std::int32_t im = grid_const.im;
  const std::int32_t imt = grid_const.imt;
  const std::int32_t imjm = grid_const.imjm;
  const float sbd = model_grids.sbd;
  const float dlmd = model_grids.dlmd;
  const float dphd = model_grids.dphd;

  fields.zha.acquire(imjm, kDirections);
  fields.zas.acquire(imjm, kDirections);
  fields.z0eff.acquire(imjm, kDirections);

  for (std::int32_t k = 1; k <= imjm; ++k) {
    // isorc must lie in 0 to 3 to stay within the four category planes.
    const std::int32_t l = isorc(k) + 1;
    const PointGeometry g = point_geometry(k, im, imt, sbd, dlmd, dphd, rc.a);
    // Frame points skip the walks and are left out of the histograms too.
    if (hbm2(k) == 0.0f) {
      frame_values(k, rc, fields);
      continue;
    }
    float htadir[4];
    float hhadir[4];
    for (std::int32_t m = 1; m <= kDirections; ++m) {
      // The four walks finish before direction_roughness runs, because it takes the sums of all
      // directions at once.
      const DirectionSums d = direction_walk(m, k, hssb, ci, g.ds, rc);
      count_obstacles(counts, m, l, d.ndir, smk(k));
      htadir[m - 1] = d.htdir;
      hhadir[m - 1] = d.hhdir;
    }
    direction_roughness(k, htadir, hhadir, g.ds, g.rarea, rc, fields);
  }

  static const LogLayout kDone("' z0eff calculation done'");
  log_write(kDone);
}

// Call after effective_roughness, and once per set-up, since the counts are gone on return.
void obstacle_report(ObstacleCounts& counts) {
  static const LogLayout kBlank("' '");
  static const LogLayout kHeader("' statistics for topography source data' I4");
  static const LogLayout kRow("' ' I3 'o' 4(1X, I6, I5, I6)");
  // Plane 1, which receives every counted point, is printed last.
  for (std::int32_t l = kCategories; l >= 1; --l) {
    log_write(kBlank);
    log_write(kHeader, {l});
    log_write(kBlank);
    for (std::int32_t r = 1; r <= kRows; ++r) {
      // Summed wide: the test is whether any of the twelve counts is set.
      std::int64_t sum = 0;
      for (std::int32_t m = 1; m <= kDirections; ++m) {
        sum += std::int64_t{counts.kndir(r, m, l)} + counts.kldir(r, m, l) + counts.kwdir(r, m, l);
      }
      // Rows without entries in any direction are left out, so the printed obstacle counts can
      // skip numbers.
      if (sum <= 0) continue;
      LogItem row[1 + 3 * kDirections] = {r - 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      for (std::int32_t m = 1; m <= kDirections; ++m) {
        // Element 0 holds the obstacle count and each direction takes the next three: m = 1 fills
        // 1 to 3, m = 4 fills 10 to 12, matching the four groups of kRow.
        row[3 * m - 2] = counts.kndir(r, m, l);
        row[3 * m - 1] = counts.kldir(r, m, l);
        row[3 * m] = counts.kwdir(r, m, l);
      }
      log_write(kRow, std::span<const LogItem>(row));
    }
  }
  counts.kndir.release();
  counts.kldir.release();
  counts.kwdir.release();
}

}  // namespace prep
