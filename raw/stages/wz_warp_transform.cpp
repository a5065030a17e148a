/*
 * Carries circles, ellipses and batches of points through a warp, and joins two warps into one.
 * Shapes use the point mappings SrcToDst and DstToSrc in normalised coordinates, while renders use
 * MapBuffer on pixel coordinates after Initialize has set it up. A chain applies its first member
 * before its second towards the destination and in the opposite order on the way back. The point
 * batch collects source bounds through MapBuffer, and they are complete only after a closing
 * Flush.
 */
#include "raw/stages/wz_warp_transform.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"

dng_digest16 wz_warp_transform::Fingerprint() const {
  dng_md5_printer_stream stream;
  // The byte order is fixed before any data is written, so equal parameters give the same digest
  // on every machine.
  stream.SetBigEndian(true);
  PutFingerprintData(stream);
  stream.Flush();
  return stream.Result();
}

void wz_warp_transform::MapCircle(real64 v, real64 h, real64 radius, dng_point_real64& center,
                                  real64& mappedRadius) const {
  // kv and kh turn normalised offsets into units of the longer side. With aspect 1.5, kv is 2/3
  // and kh is 1, so a radius of 0.1 reaches 0.15 vertically and 0.1 horizontally.
  const real64 a = fAspect;
  const real64 kv = a >= 1.0 ? 1.0 / a : 1.0;
  const real64 kh = a >= 1.0 ? 1.0 : a;
  center = SrcToDst(dng_point_real64(v, h));
  const dng_point_real64 probes[4] = {
      {v - radius / kv, h}, {v + radius / kv, h}, {v, h - radius / kh}, {v, h + radius / kh}};
  real64 sum = 0.0;
  for (const dng_point_real64& probe : probes) {
    const dng_point_real64 m = SrcToDst(probe);
    sum += std::hypot((m.h - center.h) * kh, (m.v - center.v) * kv);
  }
  mappedRadius = sum / 4.0;
}

wz_warp_ellipse wz_warp_transform::MapEllipse(const wz_warp_ellipse& e, bool forward) const {
  const real64 b = e.fTilt, rv = e.fRadiusV, rh = e.fRadiusH;
  // A degenerate ellipse has no outline to follow: it maps to its centre.
  if (!(rv > 0.0) || !(rh > 0.0) || !(std::fabs(b) < 1.0)) {
    // The negated tests also send NaN radii or tilts here. The result keeps radii and tilt of 0.
    const dng_point_real64 c = MapPoint(dng_point_real64(e.fCenterV, e.fCenterH), forward);
    wz_warp_ellipse r;
    r.fCenterV = c.v;
    r.fCenterH = c.h;
    return r;
  }
  // Coefficients of the outline A dv^2 + Bc dv dh + Ch dh^2 = 1 around the centre. Whatever the
  // tilt, it reaches exactly rv and rh, and at dv = rv it touches at dh = b rh.
  const real64 A = real32(1.0 / ((1.0 - b * b) * rv * rv));
  const real64 Bc = real32(2.0 * b / ((b * b - 1.0) * rv * rh));
  const real64 Ch = real32(1.0 / ((1.0 - b * b) * rh * rh));

  const dng_point_real64 c = MapPoint(dng_point_real64(e.fCenterV, e.fCenterH), forward);
  dng_point_real64 minV = c, maxV = c, minH = c, maxH = c;
  auto fold = [&](real64 dv, real64 dh) {
    // An offset that is not finite is dropped, since it would spoil the mapped bounds.
    if (!std::isfinite(dv) || !std::isfinite(dh)) return;
    const dng_point_real64 m = MapPoint(dng_point_real64(e.fCenterV + dv, e.fCenterH + dh), forward);
    if (m.v < minV.v) minV = m;
    if (m.v > maxV.v) maxV = m;
    if (m.h < minH.h) minH = m;
    if (m.h > maxH.h) maxH = m;
  };
  // Each step fixes one offset at -0.95 to 0.95 of its radius and solves the quadratic for both
  // values of the other. Sweeping both axes matters: with no tilt, the vertical extremes are met
  // at dh = 0, not in the dv sweep. The roots are held at 0 because rounding can push them below
  // it when the tilt is near 1 or -1.
  const real64 disc = Bc * Bc - 4.0 * A * Ch;
  for (int32 i = -19; i <= 19; ++i) {
    const real64 t = 0.05 * i;
    const real64 dv = t * rv;
    const real64 rootH = std::sqrt(std::max(0.0, dv * dv * disc + 4.0 * Ch));
    fold(dv, (-Bc * dv - rootH) / (2.0 * Ch));
    fold(dv, (-Bc * dv + rootH) / (2.0 * Ch));
    const real64 dh = t * rh;
    const real64 rootV = std::sqrt(std::max(0.0, dh * dh * disc + 4.0 * A));
    fold((-Bc * dh - rootV) / (2.0 * A), dh);
    fold((-Bc * dh + rootV) / (2.0 * A), dh);
  }

  wz_warp_ellipse r;
  // The centre is the middle of the mapped extremes, which an uneven warp can move away from the
  // mapped centre c.
  r.fCenterV = (minV.v + maxV.v) / 2.0;
  r.fCenterH = (minH.h + maxH.h) / 2.0;
  r.fRadiusV = (maxV.v - minV.v) / 2.0;
  r.fRadiusH = (maxH.h - minH.h) / 2.0;
  real64 tilt = 0.0;
  if (r.fRadiusV > 0.0 && r.fRadiusH > 0.0) {
    // Reverses dh = b rh: each of the four touching points gives its sideways offset over the
    // radius, and their mean is the tilt. Zero radii are kept out of the division.
    tilt = 0.25 * ((r.fCenterH - minV.h) / r.fRadiusH + (r.fCenterV - minH.v) / r.fRadiusV +
                   (maxV.h - r.fCenterH) / r.fRadiusH + (maxH.v - r.fCenterV) / r.fRadiusV);
  }
  r.fTilt = std::clamp(std::isfinite(tilt) ? tilt : 0.0, -0.95, 0.95);
  return r;
}

dng_int_rect GrowByHalf(const dng_int_rect& r) {
  // Halves are rounded down, so a height of 5 grows by 2 at each end to 9.
  const int32 dv = int32(r.Height() / 2), dh = int32(r.Width() / 2);
  return dng_int_rect(r.t - dv, r.l - dh, r.b + dv, r.r + dh);
}

wz_concatenated_warp_transform::wz_concatenated_warp_transform(std::unique_ptr<wz_warp_transform> first,
                                                               std::unique_ptr<wz_warp_transform> second)
    : wz_warp_transform(first ? first->Aspect() : 1.0), fFirst(std::move(first)), fSecond(std::move(second)) {
  // The base class reads the aspect before first is moved from and allows for null, so a missing
  // transform gets as far as this check.
  if (!fFirst || !fSecond) dng_throw_program_error("concatenation of a missing transform");
}

std::unique_ptr<wz_warp_transform> wz_concatenated_warp_transform::Clone() const {
  return std::make_unique<wz_concatenated_warp_transform>(fFirst->Clone(), fSecond->Clone());
}

bool wz_concatenated_warp_transform::IsEqual(const wz_warp_transform& other) const {
  const auto* o = dynamic_cast<const wz_concatenated_warp_transform*>(&other);
  // Order and nesting both count: the same warps chained in another order are not equal.
  return o && fFirst->IsEqual(*o->fFirst) && fSecond->IsEqual(*o->fSecond);
}

void wz_concatenated_warp_transform::PutFingerprintData(dng_stream& stream) const {
  // The chain adds no tag of its own, so its data is just that of its members, in order.
  fFirst->PutFingerprintData(stream);
  fSecond->PutFingerprintData(stream);
}

dng_point_real64 wz_concatenated_warp_transform::SrcToDst(const dng_point_real64& p) const {
  return fSecond->SrcToDst(fFirst->SrcToDst(p));
}

dng_point_real64 wz_concatenated_warp_transform::DstToSrc(const dng_point_real64& p) const {
  return fFirst->DstToSrc(fSecond->DstToSrc(p));
}

bool wz_concatenated_warp_transform::IsPlaneDependent() const {
  return fFirst->IsPlaneDependent() || fSecond->IsPlaneDependent();
}

bool wz_concatenated_warp_transform::MayUncoverBorder() const {
  return fFirst->MayUncoverBorder() || fSecond->MayUncoverBorder();
}

void wz_concatenated_warp_transform::Initialize(dng_host& host, const dng_int_rect& clamp, const dng_int_rect& outer,
                                                const dng_int_rect& edge, const dng_int_rect& edge2,
                                                const dng_int_rect& src, const dng_int_rect& dst, bool measure) {
  // The intermediate image shares the source's reference rectangle and is
  // clamped to the outer area.
  fFirst->Initialize(host, clamp, outer, outer, edge2, src, src, measure);
  // MapBuffer runs this one first, so its results are pinned to the outer area before the first
  // transform pins the final ones to clamp.
  fSecond->Initialize(host, outer, outer, edge, edge2, src, dst, measure);
}

real64 wz_concatenated_warp_transform::MaxScale() const { return fFirst->MaxScale() * fSecond->MaxScale(); }

void wz_concatenated_warp_transform::CrossScale(real64& hPerV, real64& vPerH) const {
  real64 a1, a2, b1, b2;
  fFirst->CrossScale(a1, a2);
  fSecond->CrossScale(b1, b2);
  // Cross scales are excesses over 1, so they combine as factors: 0.1 and 0.2 give 1.1 * 1.2 - 1 =
  // 0.32.
  hPerV = (a1 + 1.0) * (b1 + 1.0) - 1.0;
  vPerH = (a2 + 1.0) * (b2 + 1.0) - 1.0;
}

real64 wz_concatenated_warp_transform::ExtraMargin() const { return fFirst->ExtraMargin() + fSecond->ExtraMargin(); }

void wz_concatenated_warp_transform::MapBuffer(float* v, float* h, uint32 rows, uint32 cols, int32 rowStep,
                                               int32 plane) const {
  // Coordinates arrive as destination pixels and leave as source pixels, so the second transform
  // is undone first.
  fSecond->MapBuffer(v, h, rows, cols, rowStep, plane);
  fFirst->MapBuffer(v, h, rows, cols, rowStep, plane);
}

void wz_warp_point_batch::Add(real32 v, real32 h) {
  // A full batch is mapped only when the next point arrives, so the last points wait for the
  // caller's Flush.
  if (fCount == kCapacity) Flush();
  fV[fCount] = v;
  fH[fCount] = h;
  ++fCount;
}

void wz_warp_point_batch::Flush() {
  if (fCount == 0) return;
  // Vector forms of the mapping read whole groups of four.
  for (uint32 i = fCount; i < ((fCount + 3) & ~3u); ++i) fV[i] = fH[i] = 0.0f;
  // Five points are padded to eight, but only the five are counted here and folded into the
  // bounds. The capacity is a multiple of four, so padding stays inside the arrays.
  fTransform.MapBuffer(fV, fH, 1, fCount, 0, fPlane);
  for (uint32 i = 0; i < fCount; ++i) {
    fMinV = std::min(fMinV, fV[i]);
    fMaxV = std::max(fMaxV, fV[i]);
    fMinH = std::min(fMinH, fH[i]);
    fMaxH = std::max(fMaxH, fH[i]);
  }
  fCount = 0;
}
