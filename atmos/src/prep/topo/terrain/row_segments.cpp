// The segment plan of a sub-row: the straight lines of x2 and y2 and the
// bound that decides which subpoints they place.
//
// Notation: u is rlm; along the sub-row the rotation forms, from the
// tabulated sn ~ sin u and cs ~ cos u and the sub-row's factors,
//   anum  = ca sn                    ~ Y(u) = ca sin u
//   denom = sst + (ca cs) ct         ~ D(u) = sst + ca ct cos u
//   arg   = sct - st (ca cs)         ~ Z(u) = sct - st ca cos u
//   alm = atan2(anum, denom) ~ A(u),  aph = asin(arg) ~ P(u),
// then x2 = ((aph - sb) rdph + 1 + (alm - wb) rdlm) / 2 and
//      y2 = ((aph - sb) rdph + 1 - (alm - wb) rdlm) / 2 + im1.
// Y, D and Z are exact real functions of the float factors; the bound holds
// between the computed values and these functions. The planning is done in
// double, whose roundings are far below the float ones it bounds (a
// relative 1e-12 of every magnitude is allowed for them).
#include "prep/topo/terrain/row_segments.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "prep/util/elementary.hpp"

namespace prep {
namespace {

constexpr double kUnit = 0x1p-24;  // unit roundoff of a float operation
constexpr double kGrow = 1.0001;   // allowance on magnitudes for their own roundings

std::int32_t padded(std::int32_t n) {
  return (n + kCodeGroup - 1) / kCodeGroup * kCodeGroup;
}

// Half a unit in the last place of the floats in the binade of a (a
// float's magnitude) and below: a bound of the error of every correctly
// rounded value whose float is at most a, 2^-126 for a value flushed to
// zero included.
double half_ulp_at_most(double a) {
  if (!(a >= 0x1p-126)) return 0x1p-126;
  return std::ldexp(1.0, std::ilogb(a) - 24);
}

// The least float at or above x, and the greatest at or below x (x well
// within the float range).
float float_at_or_above(double x) {
  float f = static_cast<float>(x);
  if (static_cast<double>(f) < x) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}
float float_at_or_below(double x) {
  float f = static_cast<float>(x);
  if (static_cast<double>(f) > x) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
  return f;
}

}  // namespace

void SubColumnTables::acquire(std::int32_t count) {
  n = count < 0 ? 0 : count;
  for (ColumnTable& c : sub) {
    c.rlm.acquire(padded(n));
    c.sin.acquire(padded(n));
    c.cos.acquire(padded(n));
  }
}

void complete_sub_column_tables(SubColumnTables& t) {
  t.sin_error = 0;
  t.cos_error = 0;
  t.sin_max = 0;
  t.span = 0;
  for (ColumnTable& k : t.sub) {
    const float* const u = k.rlm.data();
    for (std::int32_t c = 0; c < t.n; ++c) {
      const float sn = sin32(u[c]);
      k.sin.data()[c] = sn;
      k.cos.data()[c] = cos32(u[c]);
      t.sin_max = std::max(t.sin_max, std::fabs(static_cast<double>(sn)));
    }
  }
  // The sine and cosine are correctly rounded: each within half a unit in
  // the last place of the exact value's binade. The sines lie in the binade
  // of sin_max or below; the cosines below 1 (1 itself only at 0, exactly),
  // where half a unit is 2^-25.
  t.sin_error = half_ulp_at_most(t.sin_max);
  t.cos_error = 0x1p-25;
  const float* const w = t.of(SubColumn::west).rlm.data();
  const float* const e = t.of(SubColumn::east).rlm.data();
  t.interleaved = true;
  for (std::int32_t c = 0; c < t.n; ++c) {
    if (!(w[c] <= e[c]) || (c + 1 < t.n && !(e[c] <= w[c + 1]))) t.interleaved = false;
  }
  for (std::int32_t a = 0; a < t.n; a += kSegment) {
    const double end = a + kSegment < t.n ? w[a + kSegment] : e[t.n - 1];
    t.span = std::max(t.span, end - static_cast<double>(w[a]));
  }
  if (!std::isfinite(t.span)) t.interleaved = false;
}

void PlanScratch::reserve(std::int32_t n) {
  const std::int32_t nseg = (n + kSegment - 1) / kSegment;
  if (static_cast<std::int64_t>(seg.size()) < nseg) {
    seg.acquire(nseg);
    end_sin.acquire(padded(nseg + 1));
    end_cos.acquire(padded(nseg + 1));
    end_rlm.acquire(padded(nseg + 1));
    alm.acquire(padded(nseg + 1));
    aph.acquire(padded(nseg + 1));
    x_end.acquire(nseg + 1);
    y_end.acquire(nseg + 1);
    usable.acquire(nseg + 1);
    anum.acquire(padded(nseg + 1));
    denom.acquire(padded(nseg + 1));
    arg.acquire(padded(nseg + 1));
  }
  if (static_cast<std::int64_t>(pending.size()) < padded(n)) pending.acquire(padded(n));
}

RowPlan plan_sub_row(const PqkSetup& s, const SubRowRotation& r, const SubColumnTables& t,
                     std::int32_t imjm, PlanScratch& scratch) {
  const std::int32_t n = t.n;
  scratch.reserve(n);
  RowPlan plan;
  plan.nseg = (n + kSegment - 1) / kSegment;
  plan.seg = scratch.seg.data();
  SegmentPlan* const seg = scratch.seg.data();
  for (std::int32_t j = 0; j < plan.nseg; ++j) seg[j] = SegmentPlan{};

  const float grid[] = {s.rdlm,  s.rdph,  s.wb,    s.sb,     s.almwb,        s.almeb,       s.aphsb,
                        s.aphnb, s.stph0, s.ctph0, r.cosaph, r.sinaph_stph0, r.sinaph_ctph0};
  for (const float v : grid) {
    if (!std::isfinite(v)) return plan;
  }
  if (n < 1 || !t.interleaved || !(s.rdlm > 0.0f) || !(s.rdph > 0.0f) || s.im < 1) return plan;

  // The segment ends: the western sub-column of each segment's first
  // column, and the eastern sub-column of the last column.
  const std::int32_t nend = plan.nseg + 1;
  const ColumnTable& west = t.of(SubColumn::west);
  const ColumnTable& east = t.of(SubColumn::east);
  auto end_of = [&](std::int32_t j, Array<float> ColumnTable::*values) {
    return j < plan.nseg ? (west.*values).data()[j * kSegment] : (east.*values).data()[n - 1];
  };
  float* const alm = scratch.alm.data();
  float* const aph = scratch.aph.data();
  float* const anum = scratch.anum.data();
  float* const denom = scratch.denom.data();
  float* const arg = scratch.arg.data();
  float* const end_sin = scratch.end_sin.data();
  float* const end_cos = scratch.end_cos.data();
  float* const end_rlm = scratch.end_rlm.data();
  const std::int32_t nend_padded = padded(nend);
  for (std::int32_t j = 0; j < nend_padded; ++j) {
    const std::int32_t e = std::min(j, nend - 1);
    end_sin[j] = end_of(e, &ColumnTable::sin);
    end_cos[j] = end_of(e, &ColumnTable::cos);
    end_rlm[j] = end_of(e, &ColumnTable::rlm);
  }
  rotate_points(s, r, end_sin, end_cos, nend, anum, denom, arg, alm, aph);
  // Ends that the bound covers: well within 90 degrees of rotated longitude
  // from the grid centre (denom, cos(aph) cos(alm), at least 0.25), where
  // the arctangent is smooth, and away from the rotated poles (|arg| at most
  // 0.9).
  auto usable = [&](std::int32_t j) {
    return denom[j] >= 0.25f && std::fabs(arg[j]) <= 0.9f && std::isfinite(alm[j]) &&
           std::isfinite(aph[j]) && std::isfinite(anum[j]);
  };

  const double ca = std::fabs(static_cast<double>(r.cosaph));
  const double st = std::fabs(static_cast<double>(s.stph0));
  const double ct = std::fabs(static_cast<double>(s.ctph0));
  const double span = t.span;
  const double wb = s.wb, sb = s.sb, rdlm = s.rdlm, rdph = s.rdph, im1 = s.im1;

  // Errors of the computed anum, ca cs, denom and arg against Y, ca cos u,
  // D and Z: the table's, carried through, and one rounding per step (the
  // rounding of denom and of arg in proportion to their own magnitudes,
  // added below once these are bounded).
  const double d_y = ca * t.sin_error + kUnit * ca * t.sin_max * kGrow + 1e-30;
  const double d_c = ca * t.cos_error + kUnit * ca * kGrow;
  const double d_d0 = ct * d_c + kUnit * ca * ct * kGrow + 1e-30;
  const double d_z0 = st * d_c + kUnit * st * ca * kGrow + 1e-30;

  // Extremes over the usable ends; every point of a usable segment lies
  // within `span` in u of one. The curve (D, Y) moves at speed ca at most
  // and Z at speed st ca at most.
  double rho_end = 0;
  double d_end = std::numeric_limits<double>::infinity();
  double x_end = 0, y_end = 0, alm_end = 0, aph_end = 0, z_end = 0, x1_end = 0, y1_end = 0;
  bool any = false;
  double rho2_end = std::numeric_limits<double>::infinity();
  double* const xe = scratch.x_end.data();
  double* const ye = scratch.y_end.data();
  std::uint8_t* const ok = scratch.usable.data();
  for (std::int32_t j = 0; j < nend; ++j) {
    ok[j] = usable(j) ? 1 : 0;
    if (ok[j] == 0) continue;
    any = true;
    const double dn = denom[j], an = anum[j];
    rho2_end = std::min(rho2_end, dn * dn + an * an);
    d_end = std::min(d_end, dn);
    x_end = std::max(x_end, std::fabs(dn));
    y_end = std::max(y_end, std::fabs(an));
    alm_end = std::max(alm_end, std::fabs(static_cast<double>(alm[j])));
    aph_end = std::max(aph_end, std::fabs(static_cast<double>(aph[j])));
    z_end = std::max(z_end, std::fabs(static_cast<double>(arg[j])));
    const double x1 = (alm[j] - wb) * rdlm;
    const double y1 = (aph[j] - sb) * rdph + 1.0;
    x1_end = std::max(x1_end, std::fabs(x1));
    y1_end = std::max(y1_end, std::fabs(y1));
    // x2 and y2 at the end, from its computed alm and aph.
    xe[j] = 0.5 * (y1 + x1);
    ye[j] = 0.5 * (y1 - x1) + im1;
  }
  rho_end = std::sqrt(rho2_end);
  if (!any) return plan;
  const double move = span * ca * kGrow;
  // The computed denom and arg lie within d_d0 and d_z0, plus their own
  // rounding, of D and Z at the ends; D and Z move by at most `move` and
  // st ca span from there.
  const double d_d = d_d0 + kUnit * (x_end + d_d0 + 2.0 * move) * 2.0;
  const double d_z = d_z0 + kUnit * (z_end + d_z0 + 2.0 * span * st * ca) * 2.0;
  const double rho_min = rho_end - (d_d + d_y) - move - 1e-12;
  const double d_min = d_end - d_d - move - 1e-12;
  const double rho_path = rho_min - d_d - d_y;  // along the way to the computed point
  if (!(rho_path > 0.1) || !(d_min - d_d > 0.1)) return plan;
  const double x_max = x_end + d_d + move;
  const double y_max = y_end + d_y + move;
  // atan2 changes by (x dy - y dx) / rho^2 along the way from (D, Y) to
  // (denom, anum); then the half ulp of the correctly rounded atan2_32.
  const double da_in = ((x_max + d_d) * d_y + (y_max + d_y) * d_d) / (rho_path * rho_path);
  const double slope_a = ca / rho_min * kGrow;  // |A'| <= |(D, Y)'| / rho
  const double alm_max = alm_end + span * slope_a + 2.0 * da_in + 4.0 * kUnit * alm_end + 1e-9;
  const double e_alm = da_in + kUnit * alm_max * kGrow + 0x1p-126;

  const double z_max = z_end + d_z + span * st * ca * kGrow + 1e-12;
  const double z_path = z_max + d_z;
  if (!(z_path < 0.95)) return plan;
  const double cz = std::sqrt(1.0 - z_max * z_max);
  const double dp_in = d_z / std::sqrt(1.0 - z_path * z_path);
  const double slope_p = st * ca / cz * kGrow;  // |P'| = |Z'| / sqrt(1 - Z^2)
  const double aph_max = aph_end + span * slope_p + 2.0 * dp_in + 4.0 * kUnit * aph_end + 1e-9;
  const double e_aph = dp_in + kUnit * aph_max * kGrow + 0x1p-126;

  // Second derivatives: |A''| <= |Q''| / rho + |Q'|^2 / rho^2 for the curve
  // Q = (D, Y), |Q'|, |Q''| <= ca; |P''| <= |Z''| / cz + |Z| |Z'|^2 / cz^3,
  // |Z'|, |Z''| <= st ca.
  const double m_alm = (ca / rho_min + ca * ca / (rho_min * rho_min)) * kGrow;
  const double szc = st * ca;
  const double m_aph = (szc / cz + z_max * szc * szc / (cz * cz * cz)) * kGrow;
  const double m_xy = 0.5 * (rdlm * m_alm + rdph * m_aph);
  const double chord = m_xy * span * span / 8.0;

  // Magnitudes of the float steps.
  const double x1_max = x1_end + rdlm * (span * slope_a + 2.0 * e_alm) * kGrow + 1.0;
  const double y1_max = y1_end + rdph * (span * slope_p + 2.0 * e_aph) * kGrow + 1.0;
  const double mag = x1_max + y1_max + 2.0 + std::fabs(im1);
  const double change =
      0.5 * (rdlm * (span * slope_a + 2.0 * e_alm) + rdph * (span * slope_p + 2.0 * e_aph)) + 1.0;
  // x2 and y2 from the computed alm and aph: their errors scaled, and the
  // roundings of the five float steps (2 units of |x1| and 3 of |y1| in x1
  // and y1, then one of |x1 + y1| and one of |y2|).
  const double e_position = 0.5 * (rdlm * e_alm + rdph * e_aph) * (1.0 + 4.0 * kUnit);
  const double e_steps = kUnit * (2.5 * (x1_max + y1_max) + std::fabs(im1)) * kGrow;
  // The line through two computed ends; its float evaluation (4 x2 at the
  // end, the slope, rlm - rlm0, the product and the sum). The rounding of 4 x2
  // at the end and that of the sum are each up to one unit of |y2|, which
  // reaches (|x1| + |y1|) / 2 + im1: twice that is x1 + y1 + 2 im1.
  const double e_line = kUnit * (x1_max + y1_max + 2.0 * std::fabs(im1) + 3.0 * change) * kGrow;
  const double e = (2.0 * e_position + e_steps + 1e-12 * mag + chord + e_line) * 1.01;
  if (!(4.0 * e < 0.2)) return plan;
  plan.thr4 = float_at_or_above(4.0 * e);
  plan.below_one = float_at_or_below(1.0 - static_cast<double>(plan.thr4));

  const double im = s.im, jm = s.jm, imt = s.imt;
  // The rectangle test on every subpoint of a segment, and the box of
  // every subpoint within the grid: i3 and j3 within their ranges and k
  // within 1..imjm (k grows with i2 and with j2).
  const double bow_alm = m_alm * span * span / 8.0 + 2.0 * e_alm;
  const double bow_aph = m_aph * span * span / 8.0 + 2.0 * e_aph;
  for (std::int32_t j = 0; j < plan.nseg; ++j) {
    if ((ok[j] & ok[j + 1]) == 0) continue;
    const double d = static_cast<double>(end_rlm[j + 1]) - static_cast<double>(end_rlm[j]);
    if (!(d > 0.0)) continue;
    const double alm_lo = std::min<double>(alm[j], alm[j + 1]) - bow_alm;
    const double alm_hi = std::max<double>(alm[j], alm[j + 1]) + bow_alm;
    const double aph_lo = std::min<double>(aph[j], aph[j + 1]) - bow_aph;
    const double aph_hi = std::max<double>(aph[j], aph[j + 1]) + bow_aph;
    if ((alm_hi < s.almwb) | (alm_lo > s.almeb) | (aph_hi < s.aphsb) | (aph_lo > s.aphnb)) {
      seg[j].kind = SegmentKind::outside;
      continue;
    }
    const double xa = xe[j], xb = xe[j + 1], ya = ye[j], yb = ye[j + 1];
    const double x_lo = std::min(xa, xb) - e, x_hi = std::max(xa, xb) + e;
    const double y_lo = std::min(ya, yb) - e, y_hi = std::max(ya, yb) + e;
    const bool in_rectangle =
        (alm_lo > s.almwb) & (alm_hi < s.almeb) & (aph_lo > s.aphsb) & (aph_hi < s.aphnb);
    const bool positive = (x_lo > 0.0) & (y_lo > 0.0) & (x_hi < 0x1p20) & (y_hi < 0x1p20);
    if (!(in_rectangle & positive)) continue;
    // (Truncation is the floor here: the values are positive.)
    auto whole = [](double v) { return static_cast<double>(static_cast<std::int64_t>(v)); };
    const double i2_lo = whole(x_lo), i2_hi = whole(x_hi);
    const double j2_lo = whole(y_lo), j2_hi = whole(y_hi);
    const double i3_lo = i2_lo - j2_hi + im1, i3_hi = i2_hi - j2_lo + im1;
    const double j3_lo = i2_lo + j2_lo - im1, j3_hi = i2_hi + j2_hi - im1;
    const double k_lo = im1 - j2_lo + 1.0 + im * (i2_lo + j2_lo - im1);
    const double k_hi = im1 - j2_hi + 1.0 + im * (i2_hi + j2_hi - im1);
    if (!((i3_lo >= 0.0) & (i3_hi < imt) & (j3_lo >= 0.0) & (j3_hi < jm) & (k_lo >= 1.0) &
          (k_hi <= static_cast<double>(imjm)))) {
      continue;
    }
    seg[j].kind = SegmentKind::interior;
    seg[j].rlm0 = end_rlm[j];
    seg[j].x4 = static_cast<float>(4.0 * xa);
    const double per_rlm = 4.0 / d;
    seg[j].sx4 = static_cast<float>((xb - xa) * per_rlm);
    seg[j].y4 = static_cast<float>(4.0 * ya);
    seg[j].sy4 = static_cast<float>((yb - ya) * per_rlm);
  }
  return plan;
}

}  // namespace prep
