/*
 * Turns the user's geometry settings into mappings between a source and a destination picture: a
 * projective matrix, a radial curve and a scale per colour plane. The constructors reduce the
 * settings to a few numbers that do not depend on picture size. Initialize restates them in pixels
 * for one pair of rectangles, and MapBuffer hands the results to a kernel that turns a tile of
 * destination positions into source positions. Initialize therefore has to run before MapBuffer,
 * which reads the clamp area and pixel figures stored there. MakeUserWarpTransform chains the
 * distortion and the perspective after whatever corrections it is given.
 */
#include "raw/stages/wz_perspective_transform.h"

#include <algorithm>
#include <cmath>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/kernels/wz_coordinate_kernels.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/stages/wz_lens_correction_port.h"
#include "raw/stages/wz_tone_params.h"

namespace {

// The cast cuts toward zero, so 0.7 and -0.7 both read as 0. The constructors and
// MakeUserWarpTransform read through this one function, so the test for a neutral setting and the
// value then used agree.
int32 IntSetting(const wz_params& settings, const char* name) {
  return int32(wz_setting_or_raw_default(settings.fAdjust, wz_adjust_param_index_of(name)));
}

// The pair of coordinate planes a mapping moves, limited to the clamp area
// (a NaN position to its low bounds, so that no NaN reaches a later float
// to integer conversion).
wz_coordinate_planes ClampedPlanes(float* v, float* h, uint32 rows, uint32 cols, int32 rowStep,
                                   const dng_int_rect& clamp) {
  wz_coordinate_planes p;
  p.v = v;
  p.h = h;
  p.rows = rows;
  p.cols = cols;
  p.rowStep = rowStep;
  p.minV = float(clamp.t);
  // Positions are pixel centres and the rectangle is half open, so the upper bounds are the last
  // row and column inside it: t 0 and b 100 hold v to 0..99.
  p.maxV = float(clamp.b - 1);
  p.minH = float(clamp.l);
  p.maxH = float(clamp.r - 1);
  return p;
}

// The float nearest to 0.2: the projective weight's lower bound.
const float kMinWeight = float(0.2);

dng_matrix_3by3 Multiply(const dng_matrix& a, const dng_matrix& b) {
  return dng_matrix_3by3(dng_matrix_multiply(a, b));
}

dng_matrix_3by3 Invert(const dng_matrix& a) { return dng_matrix_3by3(dng_matrix_invert(a)); }

// Normalised coordinates across r to pixel coordinates, on (h, v, 1).
dng_matrix_3by3 PixelFrame(const dng_int_rect& r) {
  // Integers are pixel centres, so 0 and 1 land on the outer borders of the first and last pixel:
  // with l 0 and r 100, 0 goes to -0.5, 0.5 to 49.5 and 1 to 99.5. Sizes are subtracted in real64
  // because int32 could overflow. An empty rectangle gives a zero scale, which cannot be inverted.
  const real64 w = std::max<real64>(0.0, real64(r.r) - r.l), h = std::max<real64>(0.0, real64(r.b) - r.t);
  return dng_matrix_3by3(w, 0.0, r.l - 0.5, 0.0, h, r.t - 0.5, 0.0, 0.0, 1.0);
}

// (h, v) through m with the weight pinned to [0.2, 5].
dng_point_real64 PinnedProject(const dng_matrix& m, real64 v, real64 h) {
  // The lower limit keeps the divisor positive, so a point at or beyond the horizon gives a finite
  // position instead of flipping to the other side. MapBuffer gives its kernel the same limits and
  // SrcToDst switches at them; the three have to change together.
  const real64 w = std::clamp(m[2][0] * h + m[2][1] * v + m[2][2], 0.2, 5.0);
  return {(m[1][0] * h + m[1][1] * v + m[1][2]) / w, (m[0][0] * h + m[0][1] * v + m[0][2]) / w};
}

real64 RectSize(int32 lo, int32 hi) { return std::max<real64>(0.0, real64(hi) - real64(lo)); }

}  // namespace

real64 PerspectiveFocalLength(const wz_negative& negative, const wz_params& settings, wz_lens_profile_id* record) {
  real64 f = 35.0;
  const dng_exif* exif = negative.Metadata().GetExif();
  real64 factor = 0.0;
  if (exif && exif->fFocalLengthIn35mmFilm != 0) {
    f = exif->fFocalLengthIn35mmFilm;
  } else if (exif && exif->fFocalLength.AsReal64() > 0.0 && (factor = SensorFormatFactor(negative)) > 0.0) {
    f = exif->fFocalLength.AsReal64() * factor;
  } else if (wz_setting_or_raw_default(settings.fAdjust, wz_adjust_param_index_of("DiduRavaverEnable")) != 0.0) {
    // The estimate starts below zero, so a lookup that reports success without setting it is
    // passed over. The record is written only in this branch; with any other source it keeps what
    // the caller had in it.
    real64 estimate = -1.0;
    wz_lens_profile_id id;
    if (LensProfileFocalLength(negative, settings, estimate, id) && estimate >= 0.0) {
      f = estimate;
      if (record) *record = id;
    }
  }
  // A NaN estimate counts as none.
  if (!std::isfinite(f)) f = 35.0;
  // std::clamp hands a NaN straight back, so the test for a finite value has to come first. An
  // estimate of 0 passes that test and becomes 10.
  return std::clamp(f, 10.0, 1000.0);
}

wz_perspective_transform::wz_perspective_transform(const wz_negative& negative, const wz_params& settings,
                                                   real64 aspect)
    : wz_warp_transform(aspect) {
  fVertical = IntSetting(settings, "PerspectiveVertical");
  fHorizontal = IntSetting(settings, "PerspectiveHorizontal");
  fRotate = IntSetting(settings, "PerspectiveRotate");
  fScale = IntSetting(settings, "PerspectiveScale");

  const real64 f = PerspectiveFocalLength(negative, settings, &fLensRecord);
  real64 t = 0.0, g = 0.0;
  if (fVertical != 0 || fHorizontal != 0) {
    // The two keystone settings become one tilt: t is the direction of its axis and g its
    // strength. Vertical 60 with horizontal 80 has length 100 and gives g 0.6; at a focal length
    // of 100 that is halved to 0.3, while lengths up to 50 leave it alone.
    t = std::atan2(real64(fVertical), -real64(fHorizontal));
    g = 0.006 * std::hypot(real64(fVertical), real64(fHorizontal));
    if (f > 50.0) g *= 50.0 / f;
  }
  // Half the diagonal of a 36 x 24 mm frame over the focal length: the tangent of half the
  // diagonal angle of view.
  const real64 r = std::hypot(12.0, 18.0) / f;
  // The stretch along the tilt axis that goes with the keystone. It is exactly 1 when g is 0,
  // which makes K the identity; g 0.6 at 35 mm gives about 1.68.
  const real64 s = (1.0 + g) * std::sqrt((1.0 - g) * (1.0 - g) + g * g / (r * r));
  // The setting counts tenths of a degree, so 45 turns the picture by 4.5 degrees.
  real64 a = fRotate * 0.1 * M_PI / 180.0;
  // Mirrored (and unknown) orientations turn the picture the other way.
  if (negative.ComputeOrientation(negative.Metadata()).Code() >= 4) a = -a;

  // C moves the origin to the centre and makes half the diagonal 1 long, since A and B are the
  // sides of a unit diagonal. Rotations need these square units; in 0..1 coordinates a turn would
  // shear any picture that is not square.
  const real64 d = std::hypot(1.0, aspect), A = aspect / d, B = 1.0 / d;
  const dng_matrix_3by3 C(2.0 * A, 0.0, -A, 0.0, 2.0 * B, -B, 0.0, 0.0, 1.0);
  const dng_matrix_3by3 R(std::cos(a), -std::sin(a), 0.0, std::sin(a), std::cos(a), 0.0, 0.0, 0.0, 1.0);
  const dng_matrix_3by3 T(std::cos(t), -std::sin(t), 0.0, std::sin(t), std::cos(t), 0.0, 0.0, 0.0, 1.0);
  // The last row makes the weight 1 + g h along the tilt axis. Points of the frame lie within
  // radius 1, so g 0.6 keeps the weight within 0.4..1.6.
  const dng_matrix_3by3 K(s, 0.0, 0.0, 0.0, 1.0, 0.0, g, 0.0, 1.0);
  const real64 p = fScale * 0.01;
  const dng_matrix_3by3 S(p, p, 1.0);

  // Read from the right: centre, rotate, turn the tilt axis onto h, apply the keystone, turn back,
  // scale, return to 0..1. Matrix products do not commute, so the user's rotation comes before the
  // keystone and the scale after it.
  fForward =
      Multiply(Invert(C), Multiply(S, Multiply(dng_matrix_transpose(T), Multiply(K, Multiply(T, Multiply(R, C))))));
  fInverse = Invert(fForward);
  // The inverse without its projective row, inverted again: it recovers a destination point once
  // the source point has been multiplied by the inverse's weight. SrcToDst uses it where that
  // weight is pinned.
  dng_matrix_3by3 affine = fInverse;
  affine[2][0] = 0.0;
  affine[2][1] = 0.0;
  affine[2][2] = 1.0;
  fForwardAffine = Invert(affine);
}

std::unique_ptr<wz_warp_transform> wz_perspective_transform::Clone() const {
  return std::make_unique<wz_perspective_transform>(*this);
}

bool wz_perspective_transform::IsEqual(const wz_warp_transform& other) const {
  const auto* o = dynamic_cast<const wz_perspective_transform*>(&other);
  return o && o->fVertical == fVertical && o->fHorizontal == fHorizontal && o->fRotate == fRotate &&
         o->fScale == fScale && o->fLensRecord == fLensRecord;
}

void wz_perspective_transform::PutFingerprintData(dng_stream& stream) const {
  // The tag keeps equal numbers in different kinds of transform from giving the same fingerprint
  // data.
  stream.WriteBytes("pers", 4);
  stream.WriteUInt32(uint32(fVertical));
  stream.WriteUInt32(uint32(fHorizontal));
  stream.WriteUInt32(uint32(fRotate));
  stream.WriteUInt32(uint32(fScale));
  // The keystone's strength follows the profile that gave the focal length:
  // another profile is another picture, and cached results must tell them
  // apart. Without one the fingerprint is the settings alone.
  if (!fLensRecord.fName.IsEmpty()) {
    stream.WriteBytes(fLensRecord.fName.Get(), fLensRecord.fName.Length());
    stream.WriteBytes(fLensRecord.fFileName.Get(), fLensRecord.fFileName.Length());
    stream.WriteBytes(fLensRecord.fDigest.data, 16);
  }
}

dng_point_real64 wz_perspective_transform::SrcToDst(const dng_point_real64& p) const {
  const dng_matrix& m = fForward;
  const real64 w = m[2][0] * p.h + m[2][1] * p.v + m[2][2];
  if (w >= 0.2 && w <= 5.0) {
    return {(m[1][0] * p.h + m[1][1] * p.v + m[1][2]) / w, (m[0][0] * p.h + m[0][1] * p.v + m[0][2]) / w};
  }
  // Near the horizon the division runs away; the affine part keeps points
  // ordered and finite.
  const real64 k = w > 5.0 ? 0.2 : 5.0;
  const dng_matrix& f = fForwardAffine;
  // The inverse mapping's weight at the result is 1 / w, and k is that weight pinned to 0.2..5.
  // This branch therefore undoes the pinned division in DstToSrc, and it meets the exact branch
  // without a jump at w 0.2 and w 5. A NaN weight also ends up here, with k 5.
  const real64 h = p.h * k, v = p.v * k;
  return {f[1][0] * h + f[1][1] * v + f[1][2], f[0][0] * h + f[0][1] * v + f[0][2]};
}

dng_point_real64 wz_perspective_transform::DstToSrc(const dng_point_real64& p) const {
  return PinnedProject(fInverse, p.v, p.h);
}

bool wz_perspective_transform::MayUncoverBorder() const {
  return fVertical != 0 || fHorizontal != 0 || fRotate != 0 || fScale < 100;
}

void wz_perspective_transform::Initialize(dng_host&, const dng_int_rect& clamp, const dng_int_rect&,
                                          const dng_int_rect& edge, const dng_int_rect&, const dng_int_rect& src,
                                          const dng_int_rect& dst, bool measure) {
  fClampArea = clamp;
  // Destination pixel to 0..1, through the inverse mapping, then to source pixel. The direction is
  // backwards because each destination pixel has to find its source.
  const dng_matrix_3by3 M = Multiply(PixelFrame(src), Multiply(fInverse, Invert(PixelFrame(dst))));
  for (uint32 i = 0; i < 9; ++i) fPixelMatrix[i] = float(M[i / 3][i % 3]);
  // Without measuring, the scale figures keep their values from the last measured call, or their
  // initial ones.
  if (!measure) return;

  fMaxScale = fCrossV = fCrossH = 0.0;
  const dng_matrix_3by3 Minv = Invert(M);
  // Each corner of the clamp area is carried to the destination, moved one pixel inward along each
  // axis and carried back. The source distance covered is the local scale: with equal rectangles
  // and a scale setting of 50 alone, one step covers 2 source pixels. Movement across the step's
  // axis goes to the cross figures.
  for (uint32 k = 0; k < 4; ++k) {
    const bool top = (k & 1) != 0, left = (k & 2) != 0;
    const real64 v = top ? clamp.t : clamp.b - 1, h = left ? clamp.l : clamp.r - 1;
    const dng_point_real64 d = PinnedProject(Minv, v, h);
    const dng_point_real64 e = PinnedProject(M, d.v + (top ? 1.0 : -1.0), d.h);
    fMaxScale = std::max(fMaxScale, std::fabs(e.v - v));
    fCrossV = std::max(fCrossV, std::fabs(e.h - h));
    const dng_point_real64 e2 = PinnedProject(M, d.v, d.h + (left ? 1.0 : -1.0));
    fMaxScale = std::max(fMaxScale, std::fabs(e2.h - h));
    fCrossH = std::max(fCrossH, std::fabs(e2.v - v));
  }
  const real64 top = clamp.t, bottom = clamp.b - 1.0, leftmost = clamp.l, rightmost = clamp.r - 1.0;
  real64 prevA = 0.0, prevB = 0.0;
  // Neighbouring rows are compared along the left and right edges, where the projection may
  // stretch more than at the corners. Positions are clamped first, so stretches wholly outside the
  // clamp area add steps of 0. The first row has no predecessor and only fills prevA and prevB.
  for (int32 y = edge.t; y < edge.b; ++y) {
    const real64 a = std::clamp(PinnedProject(M, y, edge.l).v, top, bottom);
    const real64 b = std::clamp(PinnedProject(M, y, edge.r - 1).v, top, bottom);
    if (y > edge.t) fMaxScale = std::max({fMaxScale, std::fabs(a - prevA), std::fabs(b - prevB)});
    prevA = a;
    prevB = b;
  }
  for (int32 x = edge.l; x < edge.r; ++x) {
    const real64 a = std::clamp(PinnedProject(M, edge.t, x).h, leftmost, rightmost);
    const real64 b = std::clamp(PinnedProject(M, edge.b - 1, x).h, leftmost, rightmost);
    // The guard also keeps the values left over from the row loop out of the first comparison.
    if (x > edge.l) fMaxScale = std::max({fMaxScale, std::fabs(a - prevA), std::fabs(b - prevB)});
    prevA = a;
    prevB = b;
  }
}

void wz_perspective_transform::MapBuffer(float* v, float* h, uint32 rows, uint32 cols, int32 rowStep, int32) const {
  gWZRawKernelTable.ProjectCoordinates32(ClampedPlanes(v, h, rows, cols, rowStep, fClampArea), fPixelMatrix, kMinWeight,
                                         5.0f);
}

wz_pixel_centres::wz_pixel_centres(const dng_int_rect& src, const dng_int_rect& dst)
    : fSrcV(float((src.t + real64(src.b)) * 0.5 - 0.5)),
      fSrcH(float((src.l + real64(src.r)) * 0.5 - 0.5)),
      fDstV(float((dst.t + real64(dst.b)) * 0.5 - 0.5)),
      fDstH(float((dst.l + real64(dst.r)) * 0.5 - 0.5)) {}

wz_manual_distortion_transform::wz_manual_distortion_transform(const wz_negative& negative, const wz_params& settings,
                                                               real64 aspect, const wz_warp_transform* preceding)
    : wz_warp_transform(aspect) {
  fAmount = IntSetting(settings, "LensManualDistortionAmount");
  // Amount 100 gives k -0.4 and -100 gives 0.5. The curve's slope runs from 1 - k at the centre to
  // 1 + 2k at radius 1, here 1.4 to 0.2 and 0.5 to 2. It stays positive, which SrcToDst needs for
  // a single inverse; a k of -0.5 would bring it to 0.
  fK = fAmount * (fAmount > 0 ? -0.004 : -0.005);
  fCurve = wz_manual_distortion_curve(fK);
  // Puts radius 1 at the corners: a corner is 0.5 from the centre on both axes, and 0.5 d
  // hypot(aspect, 1) is 1.
  real64 d = 2.0 / std::hypot(aspect, 1.0);
  if (preceding) {
    real64 m = 0.0;
    for (const dng_point_real64 corner :
         {dng_point_real64(0, 0), dng_point_real64(0, 1), dng_point_real64(1, 0), dng_point_real64(1, 1)}) {
      // An unmoved corner is sqrt(2) / 2 from the centre and gives a fit of 1. If the farthest
      // corner has moved out to 0.8, the fit is about 0.88 and the unit circle grows to match.
      const dng_point_real64 q = preceding->SrcToDst(corner);
      m = std::max(m, std::hypot(q.v - 0.5, q.h - 0.5));
    }
    // A preceding correction that lost its corners (m 0 or NaN) leaves the
    // fit at its nearest bound rather than dividing by nothing.
    const real64 fit = (std::sqrt(2.0) / 2.0) / m;
    fCornerFit = std::isnan(fit) ? 1.0 : std::clamp(fit, 0.5, 2.0);
    d *= fCornerFit;
  }
  fScaleV = d;
  fScaleH = d * aspect;
  fPixelAspect = float(negative.PixelAspect());
}

std::unique_ptr<wz_warp_transform> wz_manual_distortion_transform::Clone() const {
  return std::make_unique<wz_manual_distortion_transform>(*this);
}

bool wz_manual_distortion_transform::IsEqual(const wz_warp_transform& other) const {
  const auto* o = dynamic_cast<const wz_manual_distortion_transform*>(&other);
  return o && o->fAmount == fAmount;
}

void wz_manual_distortion_transform::PutFingerprintData(dng_stream& stream) const {
  stream.WriteBytes("mdis", 4);
  stream.WriteUInt32(uint32(fAmount));
}

real64 wz_manual_distortion_transform::RadiusSq(real64 dv, real64 dh) const {
  return (dv * fScaleV) * (dv * fScaleV) + (dh * fScaleH) * (dh * fScaleH);
}

dng_point_real64 wz_manual_distortion_transform::DstToSrc(const dng_point_real64& p) const {
  const real64 dv = p.v - 0.5, dh = p.h - 0.5, rho2 = RadiusSq(dv, dh);
  // The curve returns 1 at radius 1 for every k, so leaving points beyond it alone joins on
  // without a step. Written as a negation, the test also returns NaN positions unchanged.
  if (!(rho2 < 1.0)) return p;
  const real64 s = 1.0 - fK + fK * rho2;
  return {dv * s + 0.5, dh * s + 0.5};
}

dng_point_real64 wz_manual_distortion_transform::SrcToDst(const dng_point_real64& p) const {
  const real64 dv = p.v - 0.5, dh = p.h - 0.5, rho2 = RadiusSq(dv, dh);
  // The centre is excluded because the division by rho below would be 0 / 0; it maps to itself
  // anyway.
  if (!(rho2 > 0.0 && rho2 < 1.0)) return p;
  const real64 rho = std::sqrt(rho2), q = fCurve.EvaluateInverse(rho);
  return {dv * q / rho + 0.5, dh * q / rho + 0.5};
}

void wz_manual_distortion_transform::Initialize(dng_host&, const dng_int_rect& clamp, const dng_int_rect&,
                                                const dng_int_rect&, const dng_int_rect&, const dng_int_rect& src,
                                                const dng_int_rect& dst, bool) {
  fClampArea = clamp;
  fCentres = wz_pixel_centres(src, dst);
  // The pixel form of the unit radius, with columns weighted by the pixel aspect. For 6000 x 4000
  // square pixels and a fit of 1 the squared radius is 3000^2 + 2000^2 = 13,000,000. Offset and
  // slope then restate the factor 1 - k + k rho^2 for squared pixel distances.
  const real64 ev = 0.5 * RectSize(src.t, src.b) / fCornerFit;
  const real64 eh = fPixelAspect * 0.5 * RectSize(src.l, src.r) / fCornerFit;
  fRadiusSq = float(ev * ev + eh * eh);
  fOffset = float(1.0 - fK);
  fSlope = fRadiusSq > 0.0f ? float(fK / fRadiusSq) : 0.0f;
}

void wz_manual_distortion_transform::MapBuffer(float* v, float* h, uint32 rows, uint32 cols, int32 rowStep,
                                               int32) const {
  gWZRawKernelTable.DistortCoordinatesRadial32(ClampedPlanes(v, h, rows, cols, rowStep, fClampArea), fOffset, fSlope,
                                               fCentres.fDstH, fCentres.fDstV, fCentres.fSrcH, fCentres.fSrcV,
                                               fPixelAspect, fRadiusSq);
}

wz_manual_lateral_ca_transform::wz_manual_lateral_ca_transform(const wz_params& settings, real64 aspect)
    : wz_warp_transform(aspect),
      fRed(std::clamp(IntSetting(settings, "ChromaticAberrationR"), -100, 100)),
      fBlue(std::clamp(IntSetting(settings, "ChromaticAberrationB"), -100, 100)) {}

real64 wz_manual_lateral_ca_transform::PlaneScale(int32 amount) {
  // The clamp holds the result to 0.998..1.002, so callers can divide by it.
  return 1.0 + std::clamp(amount, -100, 100) / 50000.0;
}

std::unique_ptr<wz_warp_transform> wz_manual_lateral_ca_transform::Clone() const {
  return std::make_unique<wz_manual_lateral_ca_transform>(*this);
}

bool wz_manual_lateral_ca_transform::IsEqual(const wz_warp_transform& other) const {
  const auto* o = dynamic_cast<const wz_manual_lateral_ca_transform*>(&other);
  return o && o->fRed == fRed && o->fBlue == fBlue;
}

void wz_manual_lateral_ca_transform::PutFingerprintData(dng_stream& stream) const {
  stream.WriteBytes("mlca", 4);
  stream.WriteUInt32(uint32(fRed));
  stream.WriteUInt32(uint32(fBlue));
}

void wz_manual_lateral_ca_transform::Initialize(dng_host&, const dng_int_rect& clamp, const dng_int_rect&,
                                                const dng_int_rect&, const dng_int_rect&, const dng_int_rect& src,
                                                const dng_int_rect& dst, bool) {
  fClampArea = clamp;
  fCentres = wz_pixel_centres(src, dst);
  // The planes' source areas part by up to twice the largest shift, which
  // is at the rectangle's edges.
  const real64 reach = 0.5 * std::max(RectSize(src.t, src.b), RectSize(src.l, src.r));
  // For a 6000-pixel side the reach is 3000; an amount of -100 gives 1 / 0.998 - 1, about 0.002,
  // so a shift of about 6 pixels and a margin of about 13.
  const real64 shift =
      std::max(std::fabs(1.0 / PlaneScale(fRed) - 1.0), std::fabs(1.0 / PlaneScale(fBlue) - 1.0)) * reach;
  fExtraMargin = 2.0 * shift + 1.0;
}

void wz_manual_lateral_ca_transform::MapBuffer(float* v, float* h, uint32 rows, uint32 cols, int32 rowStep,
                                               int32 plane) const {
  const int32 amount = plane == 0 ? fRed : plane == 2 ? fBlue : 0;
  // Positions of an unscaled plane stay exactly as they came in, without being limited to the
  // clamp area.
  if (amount == 0) return;
  // A destination pixel of an enlarged plane reads its source nearer the
  // centre.
  const float scale = float(1.0 / PlaneScale(amount));
  gWZRawKernelTable.ScaleCoordinates32(ClampedPlanes(v, h, rows, cols, rowStep, fClampArea), scale, fCentres.fDstH,
                                       fCentres.fDstV, fCentres.fSrcH, fCentres.fSrcV);
}

std::unique_ptr<wz_warp_transform> MakeUserWarpTransform(const wz_negative& negative, const wz_params& settings,
                                                         real64 aspect, std::unique_ptr<wz_warp_transform> preceding) {
  std::unique_ptr<wz_warp_transform> chain = std::move(preceding);
  // The argument is built before append moves the chain, so the distortion's constructor can still
  // look at chain.get(); it uses that pointer only while it runs.
  auto append = [&chain](std::unique_ptr<wz_warp_transform> next) {
    chain =
        chain ? std::make_unique<wz_concatenated_warp_transform>(std::move(chain), std::move(next)) : std::move(next);
  };
  if (IntSetting(settings, "LensManualDistortionAmount") != 0)
    append(std::make_unique<wz_manual_distortion_transform>(negative, settings, aspect, chain.get()));
  // Scale is neutral at 100, the other three at 0. With nothing to add, the preceding transform
  // comes back unchanged, or null if there was none.
  if (IntSetting(settings, "PerspectiveVertical") != 0 || IntSetting(settings, "PerspectiveHorizontal") != 0 ||
      IntSetting(settings, "PerspectiveRotate") != 0 || IntSetting(settings, "PerspectiveScale") != 100)
    append(std::make_unique<wz_perspective_transform>(negative, settings, aspect));
  return chain;
}
