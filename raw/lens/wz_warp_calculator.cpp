/*
 * Maps points between a corrected image and its distorted source for one lens model, with a table
 * that does the same for whole grids. The base class holds the geometry, scale, table and measured
 * steps, while the rectilinear and fisheye classes supply the radial formulas. MakeWarpCalculator
 * validates the numbers, FindScale or SetScale may then choose a scale, and Initialize derives the
 * domain radius, the optional measurements and the table from it. Changing the scale does not
 * refresh those results, so Initialize has to run after it. A domain radius of 0 means identity:
 * the clamped maps return their input and no table is built.
 */
#include "raw/lens/wz_warp_calculator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/kernels/wz_warp_table_kernels.h"
#include "raw/lens/wz_lens_profile_node.h"
#include "raw/pipe/wz_polynomial_roots.h"

namespace {

// Stands for "no turning point found": a root search starts from it and keeps the smaller
// candidates.
constexpr real64 kLargestFloat = 3.4028234663852886e38;
// One unit in the last place above 0.3, as the stretch has always used.
constexpr real64 kFisheyeStretch = 0.30000000000000004;
// The bracket is 0.5 or 1 wide, so 30 halvings narrow it to 1e-9 or less. The tolerance test
// normally ends the search much earlier.
constexpr uint32 kFindScaleSteps = 30;

}  // namespace

// Checks nothing itself: the square root and the later divisions rely on positive focal lengths,
// which MakeWarpCalculator enforces.
wz_warp_calculator::wz_warp_calculator(const dng_int_rect& srcBounds, const dng_int_rect& stepArea,
                                       const dng_int_rect& coverArea, const dng_int_rect& refArea,
                                       const wz_lens_distortion_profile& model, real64 amount, real64 pixelAspect)
    : fSrcBounds(srcBounds),
      fStepArea(stepArea),
      fCoverArea(coverArea),
      fRefArea(refArea),
      fRefHeight(refArea.Height()),
      fRefWidth(refArea.Width()),
      fFx(model.fCommon.fFocalLengthX),
      fFy(model.fCommon.fFocalLengthY),
      fCx(model.fCommon.fImageXCenter),
      fCy(model.fCommon.fImageYCenter),
      fF(std::sqrt(fFx * fFy)),
      fAmount(amount),
      fAspect(pixelAspect) {}

void wz_warp_calculator::SetScale(real64 scale) {
  // The negated comparison also rejects NaN, which would slip through scale <= 0.
  if (!(scale > 0.0) || !std::isfinite(scale)) dng_throw_program_error("Bad warp scale.");
  fScale = scale;
}

// Finds the farthest reach of the cover area from the lens centre, once in focal lengths (fRn) and
// once in pixels (fRp). Right and bottom are exclusive, hence the -1: columns 0 to 101 with a
// centre at 40 give max(40, 60) = 60.
void wz_warp_calculator::PrepareCommon() {
  const real64 hc = std::max(std::fabs(fCoverArea.l - fCx), std::fabs(fCoverArea.r - 1 - fCx));
  const real64 vc = std::max(std::fabs(fCoverArea.t - fCy), std::fabs(fCoverArea.b - 1 - fCy));
  fRn = std::hypot(fScale * hc / fFx, fScale * vc / fFy);
  fRp = std::hypot(fScale * hc, fScale * vc);
}

void wz_warp_calculator::FillTable(dng_host& host, const dng_1d_function& radius) {
  fTable.clear();
  // The ratio divides by the domain radius, so a degenerate domain must stop here. The table was
  // cleared first, and its emptiness is what HasTable, MapGrid and BuildTable go by.
  if (IsIdentity()) return;
  const wz_warp_combined_ratio_function ratio(radius, fDomainRadius);
  dng_1d_table table;
  table.Initialize(host.Allocator(), ratio, false);
  // 4096 intervals have 4097 end points, and one more entry lets an interpolation at exactly 1
  // read its right neighbour. The values are copied because the local table is gone when the
  // method returns.
  fTable.assign(table.Table(), table.Table() + kWarpTableIntervals + 2);
}

// Geometry comes first because it settles the domain and, for the fisheye, rebuilds the ratio that
// the measuring pass evaluates. Without measuring, the step and shear keep their earlier values,
// at first 1 and (0, 0).
bool wz_warp_calculator::Initialize(dng_host& host, bool measure) {
  if (!PrepareGeometry()) return false;
  if (measure) {
    real64 step = 0.0, shearV = 0.0, shearH = 0.0;
    // Walks three parallel lines, through both edges of the step area and the lens centre, and
    // compares the source positions of neighbouring pixels. Movement along the walk counts as
    // step, movement across it as shear. Only these lines are sampled, not every pixel.
    const auto measureLine = [&](int32 first, int32 last, bool rows) {
      dng_point_real64 previous[3];
      for (int32 i = first; i < last; ++i) {
        const dng_point_real64 at[3] = {
            rows ? dng_point_real64(i, fStepArea.l) : dng_point_real64(fStepArea.t, i),
            rows ? dng_point_real64(i, fCx) : dng_point_real64(fCy, i),
            rows ? dng_point_real64(i, fStepArea.r - 1) : dng_point_real64(fStepArea.b - 1, i)};
        for (uint32 k = 0; k < 3; ++k) {
          const dng_point_real64 q = InverseMapExact(at[k]);
          // The first pixel has no predecessor, so a line of a single pixel contributes nothing.
          if (i > first) {
            const real64 dv = std::fabs(q.v - previous[k].v), dh = std::fabs(q.h - previous[k].h);
            step = std::max(step, rows ? dv : dh);
            if (rows) {
              shearH = std::max(shearH, dh);
            } else {
              shearV = std::max(shearV, dv);
            }
          }
          previous[k] = q;
        }
      }
    };
    measureLine(fStepArea.t, fStepArea.b, true);
    measureLine(fStepArea.l, fStepArea.r, false);
    fMaxSourceScale = step;
    fMaxSourceShear = dng_point_real64(shearV, shearH);
  }
  BuildTable(host);
  return true;
}

void wz_warp_calculator::MapGrid(float* v, float* h, uint32 rows, uint32 cols, int32 rowStep) const {
  // Without a table the grid stays exactly as it came, so the clamp to the source bounds is
  // skipped as well.
  if (fTable.empty()) return;
  wz_warp_table_args args;
  args.v = v;
  args.h = h;
  args.rows = rows;
  args.cols = cols;
  args.rowStep = rowStep;
  // The limits are the first and last pixel centres, inclusive, while the rectangle's bottom and
  // right are exclusive.
  args.minV = static_cast<real32>(fSrcBounds.t);
  args.maxV = static_cast<real32>(fSrcBounds.b - 1);
  args.minH = static_cast<real32>(fSrcBounds.l);
  args.maxH = static_cast<real32>(fSrcBounds.r - 1);
  args.centerH = static_cast<real32>(fCx);
  args.centerV = static_cast<real32>(fCy);
  args.qH = fQH;
  args.qV = fQV;
  args.mH = fMH;
  args.mV = fMV;
  args.table = fTable.data();
  args.intervals = kWarpTableIntervals;
  gWZRawKernelTable.WarpCoordinatesByTable32(args);
}

// Works in two stages: find the edge point and axis with the largest magnification at scale 1,
// then bisect the scale for that one point until its factor meets kFillTarget. It needs no earlier
// Initialize, since AxisMagnification depends on neither the domain nor the table.
void wz_warp_calculator::FindScale() {
  real64 best = 0.0;
  dng_point_real64 kept;
  bool horizontal = true;
  const auto consider = [&](const dng_point_real64& a, const dng_point_real64& b, bool isHorizontal) {
    const dng_point_real64 ma = AxisMagnification(a, 1.0), mb = AxisMagnification(b, 1.0);
    const real64 fa = isHorizontal ? ma.h : ma.v, fb = isHorizontal ? mb.h : mb.v;
    // On a tie the first point of the pair wins, and the strict test below keeps the earliest of
    // equal maxima.
    const real64 larger = fb > fa ? fb : fa;
    if (larger > best) {
      best = larger;
      kept = fb > fa ? b : a;
      horizontal = isHorizontal;
    }
  };
  // Left and right edge points are judged by their horizontal factor, and the next loop judges top
  // and bottom ones by their vertical factor.
  for (int32 i = fRefArea.t; i < fRefArea.b; ++i)
    consider({real64(i), real64(fRefArea.l)}, {real64(i), real64(fRefArea.r - 1)}, true);
  for (int32 j = fRefArea.l; j < fRefArea.r; ++j)
    consider({real64(fRefArea.t), real64(j)}, {real64(fRefArea.b - 1), real64(j)}, false);

  if (std::fabs(best - kFillTarget) < kFillTolerance) {
    SetScale(1.0);
    return;
  }
  // A factor below the target calls for enlarging, so the search runs over 1 to 2, otherwise over
  // 0.5 to 1. With amount 0 in the rectilinear model the factor equals the scale: 1 lies 0.00003
  // above the target, outside the tolerance, and the trials 0.75, 0.875 and so on close in on
  // 0.99997.
  real64 low = best < kFillTarget ? 1.0 : 0.5;
  real64 high = best < kFillTarget ? 2.0 : 1.0;
  real64 mid = 0.5 * (low + high);
  for (uint32 step = 0; step < kFindScaleSteps; ++step) {
    const dng_point_real64 m = AxisMagnification(kept, mid);
    const real64 factor = horizontal ? m.h : m.v;
    if (std::fabs(factor - kFillTarget) < kFillTolerance) break;
    // Halving this way presumes that the factor grows with the scale. If the target lies outside
    // the bracket, mid just approaches the nearer end.
    if (factor >= kFillTarget) {
      high = mid;
    } else {
      low = mid;
    }
    mid = 0.5 * (low + high);
  }
  SetScale(mid);
}

// Relative 0 and 1 are the reference area's outer pixel edges, while pixel
// coordinates put pixel centres on integers, as the grids do.
dng_point_real64 wz_warp_calculator::FromRelative(const dng_point_real64& p) const {
  // For an area with top 0 and height 100, relative 0 gives row -0.5, 0.5 gives 49.5 and 1 gives
  // 99.5.
  return {fRefArea.t + fRefHeight * p.v - 0.5, fRefArea.l + fRefWidth * p.h - 0.5};
}

dng_point_real64 wz_warp_calculator::ToRelative(const dng_point_real64& q) const {
  return {(q.v + 0.5 - fRefArea.t) / fRefHeight, (q.h + 0.5 - fRefArea.l) / fRefWidth};
}

dng_point_real64 wz_warp_calculator::RelativeForwardMap(const dng_point_real64& p) const {
  // An empty reference area would make ToRelative divide by zero, so the point is returned
  // unchanged.
  if (fRefHeight <= 0.0 || fRefWidth <= 0.0) return p;
  const dng_point_real64 q = ForwardMap(FromRelative(p));
  return ToRelative(q);
}

dng_point_real64 wz_warp_calculator::RelativeInverseMap(const dng_point_real64& p) const {
  if (fRefHeight <= 0.0 || fRefWidth <= 0.0) return p;
  const dng_point_real64 q = InverseMap(FromRelative(p));
  return ToRelative(q);
}

// ---- rectilinear ----

wz_rectilinear_warp_calculator::wz_rectilinear_warp_calculator(
    const dng_int_rect& srcBounds, const dng_int_rect& stepArea, const dng_int_rect& coverArea,
    const dng_int_rect& refArea, const wz_lens_distortion_profile& model, real64 amount, real64 pixelAspect)
    : wz_warp_calculator(srcBounds, stepArea, coverArea, refArea, model, amount, pixelAspect),
      fK1(model.fRadial[0]),
      fK2(model.fRadial[1]),
      fK3(model.fRadial[2]),
      fRatio(1.0, fK1, fK2, fK3, amount),
      fNorm(fRatio, 1.0),
      fRadius(fNorm) {}

// Copies the complete state, including table, scale and measurements, so the clone needs no
// Initialize of its own.
std::unique_ptr<wz_warp_calculator> wz_rectilinear_warp_calculator::Clone() const {
  return std::make_unique<wz_rectilinear_warp_calculator>(*this);
}

bool wz_rectilinear_warp_calculator::PrepareGeometry() {
  PrepareCommon();
  // The source radius r·Ra(r²) stops growing where its derivative vanishes.
  dng_vector derivative(4);
  // Coefficients run from the highest power down, in x = r². With amount 1, k1 = -0.1 and the
  // others 0, 1 - 0.3x vanishes at x = 3.33, so the map turns at r = 1.83 and a cover radius of 2
  // is refused.
  derivative[0] = 7.0 * fAmount * fK3;
  derivative[1] = 5.0 * fAmount * fK2;
  derivative[2] = 3.0 * fAmount * fK1;
  derivative[3] = 1.0;
  for (uint32 i = 0; i < 3; ++i) {
    if (!std::isfinite(derivative[i])) return false;
  }
  const dng_vector roots = SolveCubic(derivative);
  real64 turn = kLargestFloat;
  for (uint32 i = 0; i < roots.Count(); ++i) {
    // Only positive roots are squared radii, and the smallest one is where growing outwards from
    // the centre first stops.
    if (roots[i] > 0.0 && roots[i] < turn) turn = roots[i];
  }
  real64 limit = 4.0 * fRn;
  if (turn < kLargestFloat) {
    limit = std::sqrt(turn);
    // Past the turning point two destination radii would read the same source radius, and the
    // inverse would be ambiguous.
    if (fRn > limit) return false;
  }
  const wz_rectilinear_model_radius_function radius(fRatio);
  if (!IsSoundRadialMap([&radius](real64 u) { return radius.Evaluate(u); }, fRn)) return false;
  // The domain must hold the destination radius whose source radius is fRn as well as fRn itself.
  // If the source radius is about 0.9 of the destination's, the inverse exceeds fRn and wins; if
  // it is 1.1 times as large, the floor does.
  const real64 c = std::max(radius.EvaluateInverse(fRn, limit), fRn);
  // std::max returns its first argument when that is NaN, so a failed inverse still shows up here.
  // With the arguments swapped, fRn would hide it.
  if (!std::isfinite(c)) return false;
  fDomainRadius = c;
  fNorm = wz_rectilinear_norm_ratio_function(fRatio, fDomainRadius * fDomainRadius);
  fRadius = wz_rectilinear_norm_radius_function(fNorm);
  // The source radius at the domain's edge, beyond which ForwardMap does not invert.
  fEdgeRadius = fRadius.Evaluate(1.0);
  return true;
}

void wz_rectilinear_warp_calculator::BuildTable(dng_host& host) {
  FillTable(host, fRadius);
  if (fTable.empty()) return;
  const real64 c = fDomainRadius;
  // The q factors turn pixel offsets into fractions of the domain radius and the m factors lead
  // back to source pixels. The radius cancels in their product, leaving fScale per axis.
  fQH = static_cast<real32>(fScale / (fFx * c));
  fQV = static_cast<real32>(fScale / (fFy * c));
  fMH = static_cast<real32>(fFx * c);
  fMV = static_cast<real32>(fFy * c);
}

dng_point_real64 wz_rectilinear_warp_calculator::ForwardMap(const dng_point_real64& p) const {
  const real64 nv = (p.v - fCy) / fFy, nh = (p.h - fCx) / fFx;
  const real64 r2 = nv * nv + nh * nh;
  if (r2 <= 0.0 || IsIdentity()) return p;
  // Only the radius used for the lookup is capped. The offset itself is not, so points further out
  // continue with the edge's ratio.
  const real64 rho = std::min(std::sqrt(r2), fEdgeRadius);
  const real64 m = fDomainRadius * fRadius.EvaluateInverse(rho) / rho;
  return {fCy + nv * m * fFy / fScale, fCx + nh * m * fFx / fScale};
}

dng_point_real64 wz_rectilinear_warp_calculator::InverseMap(const dng_point_real64& p) const {
  if (IsIdentity()) return p;
  const real64 bv = fScale * (p.v - fCy) / fFy, bh = fScale * (p.h - fCx) / fFx;
  // Beyond the domain the ratio stays at its edge value while the offset keeps growing: at twice
  // the domain radius x is held at 1 and the point lands twice as far out as at the edge.
  const real64 x = std::min((bv * bv + bh * bh) / (fDomainRadius * fDomainRadius), 1.0);
  const real64 t = fNorm.Evaluate(x);
  return {fCy + bv * t * fFy, fCx + bh * t * fFx};
}

dng_point_real64 wz_rectilinear_warp_calculator::InverseMapExact(const dng_point_real64& p) const {
  const real64 bv = fScale * (p.v - fCy) / fFy, bh = fScale * (p.h - fCx) / fFx;
  // Evaluates the model directly with no cap, so it also serves points of the step area that lie
  // outside the domain.
  const real64 t = fRatio.Evaluate(bv * bv + bh * bh);
  return {fCy + bv * t * fFy, fCx + bh * t * fFx};
}

dng_point_real64 wz_rectilinear_warp_calculator::AxisMagnification(const dng_point_real64& p, real64 scale) const {
  const real64 nv = (p.v - fCy) / fFy, nh = (p.h - fCx) / fFx;
  const real64 t = fRatio.Evaluate(scale * scale * (nv * nv + nh * nh));
  // An axis with no offset has no ratio to measure and reports a neutral 1. At scale 1 with nv =
  // 0, nh = 0.5, amount 1 and only k1 = -0.1 set, the result is (1, 0.975).
  return {nv == 0.0 ? 1.0 : scale * t, nh == 0.0 ? 1.0 : scale * t};
}

// ---- fisheye ----

wz_fisheye_warp_calculator::wz_fisheye_warp_calculator(const dng_int_rect& srcBounds, const dng_int_rect& stepArea,
                                                       const dng_int_rect& coverArea, const dng_int_rect& refArea,
                                                       const wz_lens_distortion_profile& model, real64 amount,
                                                       real64 pixelAspect)
    : wz_warp_calculator(srcBounds, stepArea, coverArea, refArea, model, amount, pixelAspect),
      fK1(model.fFisheye[0]),
      fK2(model.fFisheye[1]),
      fStretch(amount > 1.0 ? 1.0 + kFisheyeStretch * (amount - 1.0) : 1.0),
      fCorrection(std::min(amount, 1.0)),
      fRatio(RatioAt(1.0)),
      fNorm(fRatio, 1.0),
      fRadius(wz_fisheye_pixel_radius_function(fRatio), 1.0) {}

std::unique_ptr<wz_warp_calculator> wz_fisheye_warp_calculator::Clone() const {
  return std::make_unique<wz_fisheye_warp_calculator>(*this);
}

bool wz_fisheye_warp_calculator::PrepareGeometry() {
  PrepareCommon();
  // The fisheye ratio has the scale built in, unlike the rectilinear one, so it must be rebuilt
  // before anything below uses it.
  fRatio = RatioAt(fScale);
  // θ·(1 + k1·θ² + k2·θ⁴) stops growing where 1 + 3k1·u + 5k2·u² = 0, u = θ².
  dng_vector derivative(3);
  derivative[0] = 5.0 * fK2;
  derivative[1] = 3.0 * fK1;
  derivative[2] = 1.0;
  if (!std::isfinite(derivative[0]) || !std::isfinite(derivative[1])) return false;
  const dng_vector roots = SolveQuadratic(derivative);
  real64 fold = kLargestFloat;
  for (uint32 i = 0; i < roots.Count(); ++i) {
    if (!(roots[i] > 0.0)) continue;
    // Turns the fold angle into a destination radius in pixels, f·tan θ. With k1 = -0.2 and k2 =
    // 0, u is 1.667, θ is 1.291 and the fold lies at about 3.48 fF. A negative tangent belongs to
    // an angle past 90 degrees, which no point of a flat image reaches, so it sets no limit.
    const real64 t = std::tan(std::sqrt(roots[i]));
    if (t > 0.0) fold = std::min(fold, fF * t);
  }
  real64 limit = 4.0 * fRp;
  if (fold < kLargestFloat) {
    limit = fold;
    if (fRp > limit) return false;
  }
  const wz_fisheye_pixel_radius_function radius(fRatio);
  // The model's radius is in focal lengths, so it is multiplied by fF to compare pixels with
  // pixels.
  if (!IsSoundRadialMap([this, &radius](real64 rho) { return fF * radius.Evaluate(rho); }, fRp)) return false;
  // The target is normalised; the bound and the floor are in pixels.
  const real64 c = std::max(radius.EvaluateInverse(fRn, limit), fRp);
  if (!std::isfinite(c)) return false;
  fDomainRadius = c;
  fNorm = wz_fisheye_norm_ratio_function(fRatio, fDomainRadius * fDomainRadius);
  fRadius = wz_fisheye_norm_radius_function(radius, fDomainRadius);
  fEdgeRadius = fRadius.Evaluate(1.0);
  return true;
}

void wz_fisheye_warp_calculator::BuildTable(dng_host& host) {
  FillTable(host, fRadius);
  if (fTable.empty()) return;
  const real64 c = fDomainRadius;
  // The domain is in destination pixels here, so no focal length enters the q factors, and the
  // aspect widens only the horizontal offset.
  fQH = static_cast<real32>(fScale * fAspect / c);
  fQV = static_cast<real32>(fScale / c);
  fMH = static_cast<real32>(fFx * c);
  fMV = static_cast<real32>(fFy * c);
}

dng_point_real64 wz_fisheye_warp_calculator::ForwardMap(const dng_point_real64& p) const {
  const real64 nv = (p.v - fCy) / fFy, nh = (p.h - fCx) / fFx;
  const real64 r2 = nv * nv + nh * nh;
  if (r2 <= 0.0 || IsIdentity()) return p;
  const real64 rho = std::min(std::sqrt(r2), fEdgeRadius);
  const real64 m = fDomainRadius * fRadius.EvaluateInverse(rho) / rho;
  // m already leads from focal lengths to destination pixels, so only the scale and, horizontally,
  // the aspect remain to be undone.
  return {fCy + nv * m / fScale, fCx + nh * m / (fScale * fAspect)};
}

dng_point_real64 wz_fisheye_warp_calculator::InverseMap(const dng_point_real64& p) const {
  const real64 dv = fScale * (p.v - fCy), dh = fScale * fAspect * (p.h - fCx);
  const real64 d2 = dv * dv + dh * dh;
  if (d2 <= 0.0 || IsIdentity()) return p;
  const real64 t = fNorm.Evaluate(std::min(d2 / (fDomainRadius * fDomainRadius), 1.0));
  // The offsets are multiplied without fScale, because fRatio was built for that scale; dv and dh
  // carry it only to find the radius.
  return {fCy + (p.v - fCy) * t * fFy, fCx + (p.h - fCx) * fAspect * t * fFx};
}

dng_point_real64 wz_fisheye_warp_calculator::InverseMapExact(const dng_point_real64& p) const {
  const real64 dv = fScale * (p.v - fCy), dh = fScale * fAspect * (p.h - fCx);
  const real64 d2 = dv * dv + dh * dh;
  if (d2 <= 0.0) return p;
  // Relies on fRatio matching fScale, so after a scale change PrepareGeometry has to run before
  // this map is used.
  const real64 t = fRatio.Evaluate(d2);
  return {fCy + (p.v - fCy) * t * fFy, fCx + (p.h - fCx) * fAspect * t * fFx};
}

dng_point_real64 wz_fisheye_warp_calculator::AxisMagnification(const dng_point_real64& p, real64 scale) const {
  const real64 dv = scale * (p.v - fCy), dh = scale * fAspect * (p.h - fCx);
  const real64 d2 = dv * dv + dh * dh;
  if (d2 <= 0.0) return {1.0, 1.0};
  // Builds a ratio for the trial scale instead of using fRatio, which belongs to the last prepared
  // geometry. This lets FindScale try scales without altering the calculator.
  const real64 t = RatioAt(scale).Evaluate(d2);
  return {fFy * t, fFx * fAspect * t};
}

std::unique_ptr<wz_warp_calculator> MakeWarpCalculator(const dng_int_rect& srcBounds, const dng_int_rect& stepArea,
                                                       const dng_int_rect& coverArea, const dng_int_rect& refArea,
                                                       const wz_lens_distortion_profile& model, real64 amount,
                                                       real64 pixelAspect) {
  const wz_lens_profile_common& common = model.fCommon;
  // Both coefficient sets must be finite whatever the kind, so a bad fisheye value also rejects a
  // rectilinear model.
  const bool finite = std::isfinite(common.fImageXCenter) && std::isfinite(common.fImageYCenter) &&
                      std::isfinite(amount) && std::isfinite(pixelAspect) && pixelAspect > 0.0 &&
                      std::isfinite(model.fRadial[0]) && std::isfinite(model.fRadial[1]) &&
                      std::isfinite(model.fRadial[2]) && std::isfinite(model.fFisheye[0]) &&
                      std::isfinite(model.fFisheye[1]);
  const bool focal = common.fFocalLengthX > 0.0 && common.fFocalLengthY > 0.0 && std::isfinite(common.fFocalLengthX) &&
                     std::isfinite(common.fFocalLengthY);
  // Must come before construction, since the constructors already take square roots and build
  // ratio functions from these values.
  if (!finite || !focal) dng_throw_program_error("Bad warp model.");
  switch (model.fKind) {
    case kLensModelKindRectilinear:
      return std::make_unique<wz_rectilinear_warp_calculator>(srcBounds, stepArea, coverArea, refArea, model, amount,
                                                              pixelAspect);
    case kLensModelKindFisheye:
      return std::make_unique<wz_fisheye_warp_calculator>(srcBounds, stepArea, coverArea, refArea, model, amount,
                                                          pixelAspect);
    default: dng_throw_program_error("Bad warp model kind.");
  }
}
