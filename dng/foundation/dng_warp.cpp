/*
 * Corrects lens distortion by resampling: for each destination pixel a warp model gives the source
 * position, and a bicubic kernel is summed around it. The opcodes read, check and write the
 * model's parameters, and applying one goes through dng_apply_warp, which builds a filter on a
 * copy of the model, prepares the weights and runs the area task. The weights must come first,
 * because the filter's area, tile size and pixel loops all take the kernel radius from them.
 * Models work in radii scaled so that the image corner farthest from the optical centre lies at 1.
 */
#include "dng/foundation/dng_warp.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_utils.h"

namespace {

bool AllFinite(const dng_vector& v) {
  for (uint32 i = 0; i < v.Count(); ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

dng_vector Vector(std::initializer_list<real64> values) {
  dng_vector v(static_cast<uint32>(values.size()));
  uint32 i = 0;
  for (real64 x : values) v[i++] = x;
  return v;
}

// Floor of a position as a pixel index, pinned to [lo, hi] first so that
// huge or non-finite positions cannot reach the integer conversion.
int32 PinnedFloor(real64 x, int32 lo, int32 hi, real64& fraction) {
  // The negated test also sends NaN to lo. In range, 3.75 gives index 3 and fraction 0.75; a
  // pinned position has fraction 0.
  if (!(x >= lo)) {
    fraction = 0.0;
    return lo;
  }
  if (x >= hi) {
    fraction = 0.0;
    return hi;
  }
  const real64 f = std::floor(x);
  fraction = x - f;
  return static_cast<int32>(f);
}

}  // namespace

// ---------------------------------------------------------------- models

bool dng_warp_params::IsRadNOP() const {
  // Looks at the planes the model itself lists, so one plane with a real correction is enough to
  // make the whole model count as active.
  for (uint32 p = 0; p < fPlanes; ++p)
    if (!IsRadNOPForPlane(p)) return false;
  return true;
}

bool dng_warp_params::IsTanNOP() const {
  for (uint32 p = 0; p < fPlanes; ++p)
    if (!IsTanNOPForPlane(p)) return false;
  return true;
}

// The centre is a fraction of the image's height and width, not a pixel position. A NaN centre
// fails these comparisons.
bool dng_warp_params::IsValid() const {
  return fPlanes >= 1 && fPlanes <= kMaxColorPlanes && fCenter.v >= 0.0 && fCenter.v <= 1.0 && fCenter.h >= 0.0 &&
         fCenter.h <= 1.0;
}

// A single-plane model fits any image, because its coefficients are copied to the other planes
// later. A channel count of 0 skips the match.
bool dng_warp_params::IsValidForChannels(uint32 colorChannels) const {
  return IsValid() && (fPlanes == 1 || colorChannels == 0 || fPlanes == colorChannels);
}

// Solves Evaluate(x) = y by the secant method, starting from the ends 0 and 1 and pinning each
// guess to that range. For a model that halves the radius, y = 0.2 gives x = 0.4 on the first
// step, and the loop ends when two successive values agree. A y beyond the model's reach therefore
// ends at a pinned radius, not an error.
real64 dng_warp_params::EvaluateInverse(uint32 plane, real64 y) const {
  real64 x0 = 0.0, y0 = Evaluate(plane, 0.0);
  real64 x1 = 1.0, y1 = Evaluate(plane, 1.0);
  for (int i = 0; i < 30; ++i) {
    if (std::fabs(y1 - y0) < 1e-10) break;
    const real64 x = dng_pin_real64(0.0, x1 + (x1 - x0) * (y - y1) / (y1 - y0), 1.0);
    x0 = x1;
    y0 = y1;
    x1 = x;
    y1 = Evaluate(plane, x);
  }
  return x1;
}

// Every slot starts as the identity (source radius equals destination radius, no tangential
// shift). This also gives the vectors their lengths of 4 and 2, which the stream constructor of
// the opcode relies on when it assigns by index.
dng_warp_params_rectilinear::dng_warp_params_rectilinear() {
  for (uint32 p = 0; p < kMaxColorPlanes; ++p) {
    fRadParams[p] = Vector({1.0, 0.0, 0.0, 0.0});
    fTanParams[p] = Vector({0.0, 0.0});
  }
}

dng_warp_params_rectilinear::dng_warp_params_rectilinear(uint32 planes, const dng_vector radParams[],
                                                         const dng_vector tanParams[], const dng_point_real64& center)
    : dng_warp_params_rectilinear() {
  fPlanes = planes;
  fCenter = center;
  // Bounded by the array size, while fPlanes keeps the count as given, so IsValid can still reject
  // a count that is too large.
  for (uint32 p = 0; p < std::min(planes, kMaxColorPlanes); ++p) {
    fRadParams[p] = radParams[p];
    fTanParams[p] = tanParams[p];
  }
}

// Compares exactly: a coefficient that is merely close to the identity still counts as a
// correction.
bool dng_warp_params_rectilinear::IsRadNOPForPlane(uint32 plane) const {
  const dng_vector& k = fRadParams[plane];
  return k.Count() == 4 && k[0] == 1.0 && k[1] == 0.0 && k[2] == 0.0 && k[3] == 0.0;
}

bool dng_warp_params_rectilinear::IsTanNOPForPlane(uint32 plane) const {
  const dng_vector& t = fTanParams[plane];
  return t.Count() >= 2 && t[0] == 0.0 && t[1] == 0.0;
}

bool dng_warp_params_rectilinear::IsValid() const {
  if (!dng_warp_params::IsValid()) return false;
  // Non-finite coefficients would give non-finite source positions.
  for (uint32 p = 0; p < fPlanes; ++p) {
    if (fRadParams[p].Count() != 4 || fTanParams[p].Count() < 2) return false;
    if (!AllFinite(fRadParams[p]) || !AllFinite(fTanParams[p])) return false;
  }
  return true;
}

// Fills the slots beyond the model's own planes from plane 0, so that they can be evaluated for
// each image plane. fPlanes is left alone, so loops over it still cover just the planes that were
// supplied.
void dng_warp_params_rectilinear::PropagateToAllPlanes(uint32 totalPlanes) {
  for (uint32 p = fPlanes; p < std::min(totalPlanes, kMaxColorPlanes); ++p) {
    fRadParams[p] = fRadParams[0];
    fTanParams[p] = fTanParams[0];
  }
}

// Odd polynomial k0 r + k1 r^3 + k2 r^5 + k3 r^7 from destination radius to source radius. With k
// = {1, 0.1, 0, 0}, r = 0.5 gives 0.5 * 1.025 = 0.5125.
real64 dng_warp_params_rectilinear::Evaluate(uint32 plane, real64 r) const {
  const dng_vector& k = fRadParams[plane];
  const real64 r2 = r * r;
  return r * (k[0] + r2 * (k[1] + r2 * (k[2] + r2 * k[3])));
}

// Source radius over destination radius. Taking the squared radius spares a square root per pixel
// and needs no division, so the centre is no special case.
real64 dng_warp_params_rectilinear::EvaluateRatio(uint32 plane, real64 r2) const {
  const dng_vector& k = fRadParams[plane];
  return k[0] + r2 * (k[1] + r2 * (k[2] + r2 * k[3]));
}

// Returns the shift in normalised units, v first; t0 drives the vertical squared term and t1 the
// horizontal one. The caller passes the squares in diff2 so they are not computed twice.
dng_point_real64 dng_warp_params_rectilinear::EvaluateTangential(uint32 plane, real64 r2, const dng_point_real64& diff,
                                                                 const dng_point_real64& diff2) const {
  const real64 t0 = fTanParams[plane][0];
  const real64 t1 = fTanParams[plane][1];
  const real64 dvdh = diff.v * diff.h;
  return dng_point_real64(t0 * (r2 + 2.0 * diff2.v) + 2.0 * t1 * dvdh, t1 * (r2 + 2.0 * diff2.h) + 2.0 * t0 * dvdh);
}

// Largest source distance between two radii that lie a apart in the destination, with a expected
// in 0..1. The gap g(u) = f(u + a) - f(u) peaks either at an end of 0..1 - a or where its
// derivative is zero, so those candidates are compared for each plane.
real64 dng_warp_params_rectilinear::MaxSrcRadiusGap(real64 a) const {
  real64 result = 0.0;
  for (uint32 p = 0; p < fPlanes; ++p) {
    const real64 k1 = fRadParams[p][1], k2 = fRadParams[p][2], k3 = fRadParams[p][3];
    const auto g = [&](real64 u) { return Evaluate(p, u + a) - Evaluate(p, u); };
    real64 value = std::max(Evaluate(p, a), 0.0);
    value = std::max(value, Evaluate(p, 1.0) - Evaluate(p, 1.0 - a));
    real64 roots[2];
    uint32 rootCount = 0;
    // With c = u + a / 2 the derivative of g is c times a quadratic in c squared, so the roots
    // found here are values of c squared. Without k3 the quadratic becomes linear, and without k2
    // as well no inner candidate is left.
    if (k3 != 0.0) {
      const real64 a2 = a * a;
      const real64 d = 49.0 * k3 * k3 * a2 * a2 + 35.0 * k2 * k3 * a2 + 25.0 * k2 * k2 - 63.0 * k1 * k3;
      if (d >= 0.0) {
        const real64 b = 20.0 * k2 + 35.0 * k3 * a2;
        roots[rootCount++] = (-b + 4.0 * std::sqrt(d)) / (84.0 * k3);
        roots[rootCount++] = (-b - 4.0 * std::sqrt(d)) / (84.0 * k3);
      }
    } else if (k2 != 0.0) {
      roots[rootCount++] = -(6.0 * k1 + 5.0 * k2 * a * a) / (20.0 * k2);
    }
    for (uint32 i = 0; i < rootCount; ++i) {
      // A negative root has no real c, and the negated test drops NaN as well.
      if (!(roots[i] >= 0.0)) continue;
      for (real64 sign : {1.0, -1.0}) {
        const real64 u = -a / 2.0 + sign * std::sqrt(roots[i]);
        if (u > 0.0 && u < 1.0 - a) value = std::max(value, g(u));
      }
    }
    result = std::max(result, value);
  }
  return result;
}

// Spread of the tangential shift over the image, per axis, taken from a 3 by 3 grid: both edges
// and the optical centre at 0. Planes are measured separately and the widest one counts.
dng_point_real64 dng_warp_params_rectilinear::MaxSrcTanGap(const dng_point_real64& minDst,
                                                           const dng_point_real64& maxDst) const {
  dng_point_real64 result;
  const real64 big = 3.4028234663852886e38;
  for (uint32 p = 0; p < fPlanes; ++p) {
    dng_point_real64 lo(big, big), hi(-big, -big);
    for (real64 v : {minDst.v, maxDst.v, 0.0})
      for (real64 h : {minDst.h, maxDst.h, 0.0}) {
        const dng_point_real64 t =
            EvaluateTangential(p, v * v + h * h, dng_point_real64(v, h), dng_point_real64(v * v, h * h));
        lo.v = std::min(lo.v, t.v);
        lo.h = std::min(lo.h, t.h);
        hi.v = std::max(hi.v, t.v);
        hi.h = std::max(hi.h, t.h);
      }
    result.v = std::max(result.v, hi.v - lo.v);
    result.h = std::max(result.h, hi.h - lo.h);
  }
  return result;
}

std::unique_ptr<dng_warp_params> dng_warp_params_rectilinear::Clone() const {
  return std::make_unique<dng_warp_params_rectilinear>(*this);
}

// Unlike the rectilinear default this is not an identity: zero coefficients send every radius to
// 0. It serves to give each slot its four entries.
dng_warp_params_fisheye::dng_warp_params_fisheye() {
  for (uint32 p = 0; p < kMaxColorPlanes; ++p) fRadParams[p] = Vector({0.0, 0.0, 0.0, 0.0});
}

dng_warp_params_fisheye::dng_warp_params_fisheye(uint32 planes, const dng_vector radParams[],
                                                 const dng_point_real64& center)
    : dng_warp_params_fisheye() {
  fPlanes = planes;
  fCenter = center;
  for (uint32 p = 0; p < std::min(planes, kMaxColorPlanes); ++p) fRadParams[p] = radParams[p];
}

bool dng_warp_params_fisheye::IsValid() const {
  if (!dng_warp_params::IsValid()) return false;
  for (uint32 p = 0; p < fPlanes; ++p)
    if (fRadParams[p].Count() != 4 || !AllFinite(fRadParams[p])) return false;
  return true;
}

void dng_warp_params_fisheye::PropagateToAllPlanes(uint32 totalPlanes) {
  for (uint32 p = fPlanes; p < std::min(totalPlanes, kMaxColorPlanes); ++p) fRadParams[p] = fRadParams[0];
}

// The polynomial runs on the angle atan(r), not on the radius: r = 1 enters as about 0.785.
real64 dng_warp_params_fisheye::Evaluate(uint32 plane, real64 r) const {
  const dng_vector& k = fRadParams[plane];
  const real64 t = std::atan(r);
  const real64 t2 = t * t;
  return t * (k[0] + t2 * (k[1] + t2 * (k[2] + t2 * k[3])));
}

real64 dng_warp_params_fisheye::EvaluateRatio(uint32 plane, real64 r2) const {
  // At the centre the quotient would be 0 / 0. The pixel's offset there is practically zero, so
  // the factor hardly moves it.
  if (r2 < 1e-12) return 1.0;
  const real64 r = std::sqrt(r2);
  return Evaluate(plane, r) / r;
}

dng_point_real64 dng_warp_params_fisheye::EvaluateTangential(uint32, real64, const dng_point_real64&,
                                                             const dng_point_real64&) const {
  // GetSrcPixelPosition and SrcTileSize ask for tangential values just when the model reports that
  // it has some.
  dng_throw_program_error("a fisheye model has no tangential part");
}

real64 dng_warp_params_fisheye::MaxSrcRadiusGap(real64 a) const {
  if (!(a > 0.0)) dng_throw_program_error("maxDstGap must be positive.");
  const real64 step = (1.0 - a) / 127.0;
  real64 result = 0.0;
  for (uint32 p = 0; p < fPlanes; ++p)
    for (uint32 j = 0; j < 128; ++j) result = std::max(result, Evaluate(p, j * step + a) - Evaluate(p, j * step));
  return result;
}

std::unique_ptr<dng_warp_params> dng_warp_params_fisheye::Clone() const {
  return std::make_unique<dng_warp_params_fisheye>(*this);
}

// ---------------------------------------------------------------- filter

dng_filter_warp::dng_filter_warp(const dng_image& srcImage, dng_image& dstImage, real64 pixelAspect,
                                 uint32 colorChannels, std::unique_ptr<dng_warp_params> params)
    : dng_filter_task(srcImage, dstImage), fParams(std::move(params)) {
  fSrcPixelType = ttFloat;
  fDstPixelType = ttFloat;
  // The negated comparison rejects NaN along with zero and negative ratios; the reciprocals below
  // depend on this.
  if (!(pixelAspect > 0.0) || !std::isfinite(pixelAspect)) dng_throw_bad_format("pixel aspect ratio");
  fPixelScaleV = 1.0 / pixelAspect;
  fPixelScaleVInv = 1.0 / fPixelScaleV;
  fIsRadNOP = fParams->IsRadNOP();
  fIsTanNOP = fParams->IsTanNOP();
  // Identity models have to be skipped before a filter is built.
  if (fIsRadNOP && fIsTanNOP) dng_throw_program_error("a warp that does nothing");
  if (!fParams->IsValidForChannels(colorChannels)) dng_throw_bad_format("warp does not fit the negative");
  const dng_int_rect b = srcImage.Bounds();
  fCenter =
      dng_point_real64(b.t + real64(b.Height()) * fParams->fCenter.v, b.l + real64(b.Width()) * fParams->fCenter.h);
  // Measures the image in square-pixel units: 3000 rows at aspect 1.5 count as 2000. The radius to
  // the farthest corner in these units becomes the model's radius 1.
  const real64 squashedHeight = dng_round_to_int32(real64(b.Height()) * fPixelScaleV);
  const dng_point_real64 squashedCenter(b.t + squashedHeight * fParams->fCenter.v, fCenter.h);
  real64 radius = 0.0;
  for (real64 v : {real64(b.t), b.t + squashedHeight})
    for (real64 h : {real64(b.l), real64(b.r)})
      radius = std::max(radius, std::hypot(v - squashedCenter.v, h - squashedCenter.h));
  // An image without extent would otherwise lead to a division by zero.
  fNormRadius = radius > 0.0 ? radius : 1.0;
  fInvNormRadius = 1.0 / fNormRadius;
  // GetSrcPixelPosition indexes the model by image plane, so the slots must be filled before any
  // pixel is mapped.
  fParams->PropagateToAllPlanes(dstImage.Planes());
  // Rounds the kernel's extent up to whole pixels. PrepareWeights sets this limit again from the
  // radius of the actual weight table.
  const int32 rw = static_cast<int32>(dng_resample_bicubic::Get().Extent() + 0.9999);
  fSrcLimit = dng_int_rect(b.t - rw, b.l - rw, b.b + rw + 1, b.r + rw + 1);
}

void dng_filter_warp::PrepareWeights(dng_host& host) {
  fWeights.Initialize(dng_resample_bicubic::Get(), host.Allocator());
  const int32 rw = static_cast<int32>(fWeights.Radius());
  const dng_int_rect b = fSrcImage.Bounds();
  fSrcLimit = dng_int_rect(b.t - rw, b.l - rw, b.b + rw + 1, b.r + rw + 1);
}

// Maps a destination pixel to its source position. The radius is measured with the vertical offset
// in square-pixel units, but the radial ratio is a pure factor and applies to plain pixel offsets.
// With centre column 100, radius 500 and k1 = 0.1, column 350 on the centre row has x = 0.25 and
// ratio 1.025, and so reads from 356.25.
dng_point_real64 dng_filter_warp::GetSrcPixelPosition(const dng_point_real64& dst, uint32 plane) const {
  const dng_point_real64 d(dst.v - fCenter.v, dst.h - fCenter.h);
  const dng_point_real64 n(d.v * fInvNormRadius, d.h * fInvNormRadius);
  const dng_point_real64 ns(n.v * fPixelScaleV, n.h);
  // Rounding the squashed height can push a corner slightly past 1, outside the range the models
  // are meant for.
  const real64 x = std::min(ns.v * ns.v + ns.h * ns.h, 1.0);
  if (fIsTanNOP) {
    const real64 ratio = fParams->EvaluateRatio(plane, x);
    return dng_point_real64(fCenter.v + ratio * d.v, fCenter.h + ratio * d.h);
  }
  const dng_point_real64 tan = fParams->EvaluateTangential(plane, x, ns, dng_point_real64(ns.v * ns.v, ns.h * ns.h));
  if (fIsRadNOP) {
    // The tangential shift is in square-pixel units, so its vertical part is scaled back to rows.
    return dng_point_real64(fCenter.v + d.v + fNormRadius * tan.v * fPixelScaleVInv,
                            fCenter.h + d.h + fNormRadius * tan.h);
  }
  const real64 ratio = fParams->EvaluateRatio(plane, x);
  return dng_point_real64(fCenter.v + fNormRadius * (tan.v * fPixelScaleVInv + ratio * n.v),
                          fCenter.h + fNormRadius * (ratio * n.h + tan.h));
}

// Finds the source rectangle for a destination area by mapping border pixels alone: the top and
// bottom rows give the vertical limits, the left and right columns the horizontal ones. The kernel
// radius is then added on each side.
dng_int_rect dng_filter_warp::SrcArea(const dng_int_rect& dstArea) {
  const int32 rw = static_cast<int32>(fWeights.Radius());
  real64 minV = std::numeric_limits<real64>::infinity(), maxV = -minV, minH = minV, maxH = -minV;
  for (uint32 p = 0; p < fDstPlanes; ++p) {
    for (int32 h = dstArea.l; h < dstArea.r; ++h)
      for (int32 v : {dstArea.t, dstArea.b - 1}) {
        const dng_point_real64 s = GetSrcPixelPosition(dng_point_real64(v, h), p);
        minV = std::min(minV, std::floor(s.v));
        maxV = std::max(maxV, std::ceil(s.v));
      }
    for (int32 v = dstArea.t; v < dstArea.b; ++v)
      for (int32 h : {dstArea.l, dstArea.r - 1}) {
        const dng_point_real64 s = GetSrcPixelPosition(dng_point_real64(v, h), p);
        minH = std::min(minH, std::floor(s.h));
        maxH = std::max(maxH, std::ceil(s.h));
      }
  }
  // Never more than the source plus the kernel's reach: extreme models
  // must not make the scratch area as large as they like.
  const auto pin = [](real64 x, int32 lo, int32 hi) {
    // A NaN or a negative infinity lands on lo and a huge value on hi, before the integer
    // conversion.
    if (!(x >= lo)) return lo;
    return x > hi ? hi : static_cast<int32>(x);
  };
  // At least one kernel's width plus one, which the clamping in
  // ProcessArea relies on.
  const int32 least = 2 * rw + 1;
  // Top and left come first because bottom and right are pinned against them. With rw = 2 the area
  // is at least 5 by 5, which leaves ProcessArea exactly one valid kernel start.
  dng_int_rect r;
  r.t = pin(minV - rw, fSrcLimit.t, fSrcLimit.b - least);
  r.l = pin(minH - rw, fSrcLimit.l, fSrcLimit.r - least);
  r.b = pin(maxV + rw + 1, r.t + least, fSrcLimit.b);
  r.r = pin(maxH + rw + 1, r.l + least, fSrcLimit.r);
  return r;
}

// Bounds the source tile needed for a destination tile of this size, wherever it lies. The tile's
// diagonal as a share of the normalising radius goes to the model's gap function: 300 by 400
// pixels at radius 2500 gives 0.2.
dng_int_point dng_filter_warp::SrcTileSize(const dng_int_point& dstTileSize) {
  if (dstTileSize.v < 1) dng_throw_program_error("Invalid tile height.");
  if (dstTileSize.h < 1) dng_throw_program_error("Invalid tile width.");
  const int32 rw = static_cast<int32>(fWeights.Radius());
  const real64 delta = std::hypot(dstTileSize.h, dstTileSize.v) * fInvNormRadius;
  real64 height, width;
  // The gap functions compare radii within 0..1, so a diagonal of 1 or more uses the area of the
  // whole image instead.
  if (delta >= 1.0) {
    const dng_int_rect whole = SrcArea(fDstImage.Bounds());
    height = whole.Height();
    width = whole.Width();
  } else {
    height = width = std::ceil(fNormRadius * fParams->MaxSrcRadiusGap(delta));
  }
  height += 2 * rw;
  width += 2 * rw;
  if (!fIsTanNOP) {
    const dng_int_rect b = fSrcImage.Bounds();
    const dng_point_real64 tan = fParams->MaxSrcTanGap(
        dng_point_real64((b.t - fCenter.v) * fInvNormRadius, (b.l - fCenter.h) * fInvNormRadius),
        dng_point_real64((b.b - 1 - fCenter.v) * fInvNormRadius, (b.r - 1 - fCenter.h) * fInvNormRadius));
    height += std::ceil(fNormRadius * tan.v);
    width += std::ceil(fNormRadius * tan.h);
  }
  // SrcArea never exceeds the widened source bounds, nor need the tiles.
  const real64 maxHeight = fSrcLimit.Height(), maxWidth = fSrcLimit.Width();
  return dng_int_point(static_cast<int32>(dng_pin_real64(1.0, height, maxHeight)),
                       static_cast<int32>(dng_pin_real64(1.0, width, maxWidth)));
}

// Fills each destination pixel with the weighted sum of a 2 rw by 2 rw source block around its
// mapped position. The fractions choose one of the precomputed weight sets, so positions are
// quantised to subsample steps, not weighed exactly.
void dng_filter_warp::ProcessArea(uint32, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer) {
  const dng_int_rect& B = srcBuffer.fArea;
  const dng_int_rect& A = dstBuffer.fArea;
  const int32 rw = static_cast<int32>(fWeights.Radius());
  const int32 width = 2 * rw;
  // The last start keeps the whole kernel inside the buffer: 20 rows from 0 with width 4 give
  // rowHi 15, which reads rows 15 to 18.
  const int32 rowLo = B.t, rowHi = B.b - width - 1;
  const int32 colLo = B.l, colHi = B.r - width - 1;
  for (uint32 p = 0; p < dstBuffer.fPlanes; ++p) {
    const uint32 plane = dstBuffer.fPlane + p;
    for (int32 v = A.t; v < A.b; ++v) {
      real32* dPtr = dstBuffer.DirtyPixel_T<real32>(v, A.l, plane);
      for (int32 h = A.l; h < A.r; ++h, dPtr += dstBuffer.fColStep) {
        const dng_point_real64 q = GetSrcPixelPosition(dng_point_real64(v, h), plane);
        real64 fracV, fracH;
        // Pinned one pixel beyond the clamp range, so the clamp below
        // decides and zeroes the phase exactly as for ordinary positions.
        const int32 iv = PinnedFloor(q.v, rowLo - 2 * width, rowHi + 2 * width, fracV);
        const int32 ih = PinnedFloor(q.h, colLo - 2 * width, colHi + 2 * width, fracH);
        uint32 fv = std::min(static_cast<uint32>(fracV * kResampleSubsampleCount2D), kResampleSubsampleCount2D - 1);
        uint32 fh = std::min(static_cast<uint32>(fracH * kResampleSubsampleCount2D), kResampleSubsampleCount2D - 1);
        // Centres the block on the position: with rw = 2, a position of 10.3 reads rows 9 to 12.
        int32 row0 = iv + 1 - rw, col0 = ih + 1 - rw;
        // A block that would leave the buffer slides to the nearest start that fits, and its phase
        // is dropped because the fraction belonged to the old place.
        if (row0 < rowLo || row0 > rowHi) {
          row0 = row0 < rowLo ? rowLo : rowHi;
          fv = 0;
        }
        if (col0 < colLo || col0 > colHi) {
          col0 = col0 < colLo ? colLo : colHi;
          fh = 0;
        }
        if (width < 1) {
          *dPtr = 0.0f;
          continue;
        }
        const real32* w = fWeights.Weights32(fv, fh);
        real32 sum = 0.0f;
        for (int32 i = 0; i < width; ++i) {
          const real32* s = srcBuffer.ConstPixel_T<real32>(row0 + i, col0, plane);
          for (int32 j = 0; j < width; ++j) sum += w[i * width + j] * s[j * srcBuffer.fColStep];
        }
        // Bicubic weights can be negative and overshoot at sharp edges, so the sum is brought back
        // to 0..1.
        sum = std::min(sum, 1.0f);
        *dPtr = sum < 0.0f ? 0.0f : sum;
      }
    }
  }
}

void dng_apply_warp(dng_host& host, const dng_warp_params& params, real64 pixelAspect, uint32 colorChannels,
                    std::unique_ptr<dng_image>& image) {
  std::unique_ptr<dng_image> dst = host.MakeImage(image->Bounds(), image->Planes(), image->PixelType());
  // The filter gets its own copy of the model because it fills in further planes, which must not
  // alter the caller's parameters.
  dng_filter_warp filter(*image, *dst, pixelAspect, colorChannels, params.Clone());
  filter.PrepareWeights(host);
  host.PerformAreaTask(filter, image->Bounds());
  // Replaced last: the filter reads the old image until the task ends, and an exception leaves the
  // caller's image in place.
  image = std::move(dst);
}

// ---------------------------------------------------------------- opcodes

dng_opcode_WarpRectilinear::dng_opcode_WarpRectilinear(const dng_warp_params_rectilinear& params, uint32 flags)
    : dng_opcode(dngOpcode_WarpRectilinear, dngVersion_1_3_0_0, flags), fWarpParams(params) {
  if (!fWarpParams.IsValid()) dng_throw_bad_format("invalid rectilinear warp");
}

dng_opcode_WarpRectilinear::dng_opcode_WarpRectilinear(dng_stream& stream)
    : dng_opcode(dngOpcode_WarpRectilinear, stream) {
  const uint32 bytes = stream.ReadUInt32();
  const uint32 planes = stream.ReadUInt32();
  // The size is the 4-byte plane count, two 8-byte centre values and six 8-byte coefficients per
  // plane: 164 bytes for 3 planes. The plane limit is tested first, so the product cannot
  // overflow.
  if (planes == 0 || planes > kMaxColorPlanes || bytes != 20 + 48 * planes) {
    dng_throw_bad_format("rectilinear warp parameters");
  }
  fWarpParams.fPlanes = planes;
  for (uint32 p = 0; p < planes; ++p) {
    for (uint32 i = 0; i < 4; ++i) fWarpParams.fRadParams[p][i] = stream.ReadReal64();
    for (uint32 i = 0; i < 2; ++i) fWarpParams.fTanParams[p][i] = stream.ReadReal64();
  }
  // The stream holds the horizontal centre before the vertical one, and PutData writes the same
  // order.
  fWarpParams.fCenter.h = stream.ReadReal64();
  fWarpParams.fCenter.v = stream.ReadReal64();
  if (!fWarpParams.IsValid()) dng_throw_bad_format("invalid rectilinear warp");
}

// Mirrors the stream constructor field by field; a change to one needs the same change in the
// other.
void dng_opcode_WarpRectilinear::PutData(dng_stream& stream) const {
  const uint32 planes = fWarpParams.fPlanes;
  stream.WriteUInt32(20 + 48 * planes);
  stream.WriteUInt32(planes);
  for (uint32 p = 0; p < planes; ++p) {
    for (uint32 i = 0; i < 4; ++i) stream.WriteReal64(fWarpParams.fRadParams[p][i]);
    for (uint32 i = 0; i < 2; ++i) stream.WriteReal64(fWarpParams.fTanParams[p][i]);
  }
  stream.WriteReal64(fWarpParams.fCenter.h);
  stream.WriteReal64(fWarpParams.fCenter.v);
}

void dng_opcode_WarpRectilinear::Apply(dng_host& host, dng_negative& negative, std::unique_ptr<dng_image>& image) {
  dng_apply_warp(host, fWarpParams, host.NegativePixelAspect(negative), host.NegativeColorChannels(negative), image);
}

dng_opcode_WarpFisheye::dng_opcode_WarpFisheye(dng_stream& stream) : dng_opcode(dngOpcode_WarpFisheye, stream) {
  const uint32 bytes = stream.ReadUInt32();
  const uint32 planes = stream.ReadUInt32();
  // Four coefficients per plane and no tangential pair, so 3 planes take 20 + 96 = 116 bytes.
  if (planes == 0 || planes > kMaxColorPlanes || bytes != 20 + 32 * planes) {
    dng_throw_bad_format("fisheye warp parameters");
  }
  fWarpParams.fPlanes = planes;
  for (uint32 p = 0; p < planes; ++p)
    for (uint32 i = 0; i < 4; ++i) fWarpParams.fRadParams[p][i] = stream.ReadReal64();
  fWarpParams.fCenter.h = stream.ReadReal64();
  fWarpParams.fCenter.v = stream.ReadReal64();
  // Checked after reading, since the size test says nothing about non-finite coefficients or a
  // centre outside the image.
  if (!fWarpParams.IsValid()) dng_throw_bad_format("invalid fisheye warp");
}

void dng_opcode_WarpFisheye::PutData(dng_stream& stream) const {
  const uint32 planes = fWarpParams.fPlanes;
  stream.WriteUInt32(20 + 32 * planes);
  stream.WriteUInt32(planes);
  for (uint32 p = 0; p < planes; ++p)
    for (uint32 i = 0; i < 4; ++i) stream.WriteReal64(fWarpParams.fRadParams[p][i]);
  stream.WriteReal64(fWarpParams.fCenter.h);
  stream.WriteReal64(fWarpParams.fCenter.v);
}

// Takes the same path as the rectilinear opcode; the filter calls the model through its base
// class.
void dng_opcode_WarpFisheye::Apply(dng_host& host, dng_negative& negative, std::unique_ptr<dng_image>& image) {
  dng_apply_warp(host, fWarpParams, host.NegativePixelAspect(negative), host.NegativeColorChannels(negative), image);
}
