// Obstacles along the subbox lines of an H-point box. All arithmetic is
// 32-bit in the grouping written; the extremes are whole metres held as
// integers, compared with the subbox heights as reals.
#include "prep/topo/terrain/obstacles.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "prep/topo/geometry.hpp"
#include "prep/util/elementary.hpp"
#include "prep/util/numeric.hpp"

namespace prep {

namespace {

// A subbox spans a quarter of its box in p and in q.
constexpr float kRssb = 0.25f;

// Longest subbox line: the box's four subboxes and one of a neighbour box at
// each end.
constexpr std::int32_t kMaxLine = 6;

float obstacle_height(const float* exvl, int p) {
  // The peak exvl(p) above the mean of its two minima (1-based p = 2 or 4).
  return exvl[p - 1] - 0.5f * (exvl[p] + exvl[p - 2]);
}

}  // namespace

PointGeometry point_geometry(std::int32_t k, std::int32_t im, std::int32_t imt, float sbd,
                             float dlmd, float dphd, float a) {
  const std::int32_t jx = (k - 1) / imt + 1;   // pair of rows that holds k
  const std::int32_t ix = k - (jx - 1) * imt;  // position in that pair
  const std::int32_t j = ix <= im ? 2 * jx - 1 : 2 * jx;
  const float phl = sbd + dphd * real(j - 1);
  const float dlmdl = (dlmd * kDtr) * cos32(phl * kDtr);
  const float dphdl = dphd * kDtr;
  PointGeometry g;
  g.ds[0] = (a * kRssb) * dphdl;
  g.ds[2] = (a * kRssb) * dlmdl;
  g.ds[1] = std::sqrt(g.ds[2] * g.ds[2] + g.ds[0] * g.ds[0]);
  g.ds[3] = g.ds[1];
  g.area = 2.0f * (a * (a * (dphdl * dlmdl)));
  g.rarea = 1.0f / g.area;
  return g;
}

std::int32_t lines_of_direction(std::int32_t m) {
  return (m == 1 || m == 3) ? 7 : 4;
}

LineRange line_range(std::int32_t m, std::int32_t is) {
  if (m == 1 || m == 3) return {std::max(is - 4, 0), std::min(is + 1, 5)};
  return {0, 5};
}

SubboxRef locate_subbox(std::int32_t m, std::int32_t is, std::int32_t js, std::int32_t k,
                        const CompactIndex& ci) {
  SubboxRef s{0, 0, k};
  switch (m) {
    case 1:
      s.issb = is + 1 - js;
      s.jssb = js;
      break;
    case 2:
      s.issb = js;
      s.jssb = is;
      break;
    case 3:
      s.issb = js;
      s.jssb = js + 4 - is;
      break;
    default:
      s.issb = is;
      s.jssb = js;
      break;
  }
  // Each test once, in this order: two wraps at one step reach an axis
  // neighbour through the sum of two diagonal offsets.
  if (s.issb <= 0) {
    s.issb += 4;
    s.kssb += ci.ksw;
  }
  if (s.jssb <= 0) {
    s.jssb += 4;
    s.kssb += ci.kse;
  }
  if (s.issb > 4) {
    s.issb -= 4;
    s.kssb += ci.kne;
  }
  if (s.jssb > 4) {
    s.jssb -= 4;
    s.kssb += ci.knw;
  }
  return s;
}

LineExtremes search_extremes(std::span<const float> heights) {
  LineExtremes e;
  std::int32_t isrch = 0;
  std::int32_t hmin1 = 0, hmax2 = 0, hmin3 = 0;
  const std::size_t last = heights.size() - 1;
  auto append = [&e](std::int32_t v) {
    assert(e.nexvlf < 5);
    e.exvl[e.nexvlf++] = real(v);
  };
  // Comparisons are strict, so a NaN height changes nothing after the first.
  for (std::size_t i = 0; i < heights.size(); ++i) {
    const float h = heights[i];
    if (i == 0) {
      hmin1 = trunc_i32(h);
      isrch = 1;
    } else if (isrch == 1) {
      // Looking for the first rise.
      if (real(hmin1) > h) {
        hmin1 = trunc_i32(h);
      } else if (h > real(hmin1)) {
        append(hmin1);
        hmax2 = trunc_i32(h);
        isrch = 2;
      }
    } else if (isrch == 2) {
      // Climbing.
      if (h > real(hmax2)) {
        hmax2 = trunc_i32(h);
      } else if (real(hmax2) > h) {
        hmin3 = trunc_i32(h);
        isrch = 3;
      }
    } else {
      // Descending: any rise above the minimum so far, or the end of the
      // line, closes the obstacle, and the climb to the next one starts here.
      if (real(hmin3) > h) hmin3 = trunc_i32(h);
      if (h > real(hmin3) || i == last) {
        append(hmax2);
        append(hmin3);
        hmin1 = hmin3;
        hmax2 = trunc_i32(h);
        isrch = 2;
      }
    }
  }
  return e;
}

float line_length(std::int32_t m, std::int32_t llsb, const float ds[4]) {
  // Directions 1 and 3 cross each subbox along its diagonal, twice the
  // spacing of their lines.
  if (m == 1) return (ds[2] * real(llsb)) * 2.0f;
  if (m == 3) return (ds[0] * real(llsb)) * 2.0f;
  return ds[1] * real(llsb);
}

void merge_test(LineExtremes& e, float sl, std::int32_t k, std::int32_t m,
                const RoughnessConstants& rc) {
  const float pair[2] = {obstacle_height(e.exvl, 2), obstacle_height(e.exvl, 4)};
  const std::int32_t zeffl = tentative_roughness(pair, sl, k, m, rc);
  // The candidate: one obstacle from the first minimum to the last, with the
  // higher peak; the inner minimum is dropped.
  float exvlc[3] = {e.exvl[0], e.exvl[1], e.exvl[4]};
  if (e.exvl[3] > e.exvl[1]) exvlc[1] = e.exvl[3];
  const float single[1] = {exvlc[1] - 0.5f * (exvlc[2] + exvlc[0])};
  const std::int32_t zefflc = tentative_roughness(single, sl, k, m, rc);
  if (zeffl < zefflc) {
    e.exvl[1] = exvlc[1];
    e.exvl[2] = exvlc[2];
    e.nexvlf = 3;
  }
}

LineObstacles line_obstacles(const LineExtremes& e) {
  LineObstacles o;
  if (e.nexvlf >= 3) o.height[o.n++] = obstacle_height(e.exvl, 2);
  if (e.nexvlf >= 5) o.height[o.n++] = obstacle_height(e.exvl, 4);
  return o;
}

LineObstacles walk_line(std::int32_t m, std::int32_t is, std::int32_t k, const Array<float>& hssb,
                        const CompactIndex& ci, const float ds[4], const RoughnessConstants& rc) {
  const LineRange r = line_range(m, is);
  const std::int32_t llsb = r.jmax - r.jmin + 1;
  float h[kMaxLine];
  for (std::int32_t js = r.jmin; js <= r.jmax; ++js) {
    const SubboxRef s = locate_subbox(m, is, js, k, ci);
    h[js - r.jmin] = hssb(s.issb, s.jssb, s.kssb);
  }
  LineExtremes e = search_extremes(std::span<const float>(h, static_cast<std::size_t>(llsb)));
  if (e.nexvlf == 5) merge_test(e, line_length(m, llsb, ds), k, m, rc);
  return line_obstacles(e);
}

DirectionSums direction_walk(std::int32_t m, std::int32_t k, const Array<float>& hssb,
                             const CompactIndex& ci, const float ds[4],
                             const RoughnessConstants& rc) {
  DirectionSums d;
  const std::int32_t lines = lines_of_direction(m);
  for (std::int32_t is = 1; is <= lines; ++is) {
    const LineObstacles o = walk_line(m, is, k, hssb, ci, ds, rc);
    for (std::int32_t i = 0; i < o.n; ++i) {
      const float hodir = o.height[i];
      d.htdir = hodir + d.htdir;
      d.hhdir = hodir * hodir + d.hhdir;
      d.ndir = d.ndir + 1.0f;
    }
  }
  if (d.ndir == 0.0f) {
    d.ndir = 1.0f;
    d.htdir = rc.hmin;
    d.hhdir = rc.hmin * rc.hmin;
  }
  return d;
}

}  // namespace prep
