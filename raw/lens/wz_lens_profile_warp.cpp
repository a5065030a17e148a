/*
 * Builds and applies the warp that corrects a lens's distortion and the sideways shift of red and
 * blue. The first Initialize picks the profile node, places it on the stage-3 bounds and leaves a
 * master calculator that holds the fill scale. The second Initialize, run for a render, places the
 * same node on that render's pixels and takes the scale from the master. MapBuffer then sends
 * coordinates through the working calculator and moves red and blue on from there. SrcToDst and
 * DstToSrc need only the master, so they work before any render is prepared.
 */
#include "raw/lens/wz_lens_profile_warp.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_utils.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_lens_profile_settings.h"
#include "raw/input/wz_negative.h"
#include "raw/lens/wz_lens_profile.h"
#include "raw/stages/wz_tone_params.h"

namespace {

// A full fisheye correction that pulls the crop's corner within half its
// distance from the centre is kept at scale 1: filling the crop would
// magnify the middle beyond use.
constexpr real64 kFisheyeCornerPull = 2.0;

const wz_warp_calculator& MasterOf(const std::unique_ptr<wz_warp_calculator>& master) {
  if (!master) dng_throw_program_error("Invalid master calculator.");
  return *master;
}

}  // namespace

wz_lens_profile_warp::wz_lens_profile_warp(const wz_negative& negative) : wz_warp_transform(negative.AspectRatio()) {}

// The calculators are cloned, so a copy can be prepared for another render without touching this
// one. A new member must be added to this list, or copies will silently carry its default.
wz_lens_profile_warp::wz_lens_profile_warp(const wz_lens_profile_warp& other)
    : wz_warp_transform(other),
      fNode(other.fNode),
      fInfo(other.fInfo),
      fShot(other.fShot),
      fDistortionPercent(other.fDistortionPercent),
      fLateralCAPercent(other.fLateralCAPercent),
      fDistortionAmount(other.fDistortionAmount),
      fLateralCAAmount(other.fLateralCAAmount),
      fStage3Amount(other.fStage3Amount),
      fMaster(other.fMaster ? other.fMaster->Clone() : nullptr),
      fWorking(other.fWorking ? other.fWorking->Clone() : nullptr),
      fShift{other.fShift[0], other.fShift[1]},
      fShifted(other.fShifted),
      fStage3Shift{other.fStage3Shift[0], other.fStage3Shift[1]},
      fClamp(other.fClamp) {}

std::unique_ptr<wz_lens_distortion_profile> wz_lens_profile_warp::PixelModel(const dng_int_rect& area) const {
  std::unique_ptr<wz_lens_profile_geometry> geometry =
      wz_lens_profile_geometry::Make(fShot, fInfo, fNode.fDistortion.fCommon, area, fNode.fFocalLength);
  if (!geometry) return nullptr;
  // Only the focal lengths and the centre are replaced by pixel values; the rest of the node's
  // distortion model is kept as it is.
  auto model = std::make_unique<wz_lens_distortion_profile>(fNode.fDistortion);
  const wz_lens_profile_common pixels = geometry->AsPixelModel();
  model->fCommon.fFocalLengthX = pixels.fFocalLengthX;
  model->fCommon.fFocalLengthY = pixels.fFocalLengthY;
  model->fCommon.fImageXCenter = pixels.fImageXCenter;
  model->fCommon.fImageYCenter = pixels.fImageYCenter;
  return model;
}

// The amount enters only the soundness test at the end, never the values put in shift, so one
// placement can serve several amounts.
bool wz_lens_profile_warp::PlacePlane(int32 plane, const dng_int_rect& area, plane_shift& shift, real64 amount) const {
  const wz_lens_distortion_profile& model = fNode.fLateralCA.fPlane[plane];
  std::unique_ptr<wz_lens_profile_geometry> geometry =
      wz_lens_profile_geometry::Make(fShot, fInfo, model.fCommon, area, fNode.fFocalLength);
  if (!geometry) return false;
  const wz_lens_profile_common pixels = geometry->AsPixelModel();
  shift.fCx = pixels.fImageXCenter;
  shift.fCy = pixels.fImageYCenter;
  shift.fFx = pixels.fFocalLengthX;
  shift.fFy = pixels.fFocalLengthY;
  shift.fScale = model.fScaleFactor;
  shift.fK1 = model.fRadial[0];
  shift.fK2 = model.fRadial[1];
  shift.fK3 = model.fRadial[2];
  shift.fT1 = model.fTangential[0];
  shift.fT2 = model.fTangential[1];
  for (const real64 x : {shift.fCx, shift.fCy, shift.fScale, shift.fK1, shift.fK2, shift.fK3, shift.fT1, shift.fT2}) {
    if (!std::isfinite(x)) return false;
  }
  // Negated comparisons refuse NaN as well as zero and negative focal lengths, by which ShiftPlane
  // divides.
  if (!(shift.fFx > 0.0) || !(shift.fFy > 0.0) || !std::isfinite(shift.fFx) || !std::isfinite(shift.fFy)) return false;
  // The plane must map the whole area once and onto the image, as the
  // distortion model must.
  const real64 reach =
      std::hypot(std::max(std::fabs(area.l - shift.fCx), std::fabs(area.r - 1 - shift.fCx)) / shift.fFx,
                 std::max(std::fabs(area.t - shift.fCy), std::fabs(area.b - 1 - shift.fCy)) / shift.fFy);
  const real64 a = amount;
  return IsSoundRadialMap(
      [&shift, a](real64 u) {
        // The radial part of what ShiftPlane does, at the same amount. With a scale of 1.002, no
        // radial terms and a = 0.5, the radius 1 goes to 1.001.
        const real64 u2 = u * u;
        return u + a * (shift.fScale * u * (1.0 + u2 * (shift.fK1 + u2 * (shift.fK2 + u2 * shift.fK3))) - u);
      },
      reach);
}

// The plane's own position of what green sees at (v, h): the profile's
// channel mapping about the green centre, at the amount.
void wz_lens_profile_warp::ShiftPlane(const plane_shift& p, real64 a, const dng_int_rect& clamp, float* v, float* h,
                                      uint32 rows, uint32 cols, int32 rowStep) const {
  const real64 minV = clamp.t, maxV = clamp.b - 1, minH = clamp.l, maxH = clamp.r - 1;
  for (uint32 i = 0; i < rows; ++i) {
    // The cast keeps the product signed and wide; uint32 times int32 would be computed unsigned
    // and could wrap.
    float* rowV = v + static_cast<ptrdiff_t>(i) * rowStep;
    float* rowH = h + static_cast<ptrdiff_t>(i) * rowStep;
    for (uint32 j = 0; j < cols; ++j) {
      // Both coordinates are read before either is overwritten, since the result goes back into
      // the same buffers.
      const real64 x = (rowH[j] - p.fCx) / p.fFx, y = (rowV[j] - p.fCy) / p.fFy;
      const real64 r2 = x * x + y * y;
      const real64 radial = 1.0 + r2 * (p.fK1 + r2 * (p.fK2 + r2 * p.fK3));
      const real64 xd = x * radial + 2.0 * p.fT1 * x * y + p.fT2 * (r2 + 2.0 * x * x);
      const real64 yd = y * radial + p.fT1 * (r2 + 2.0 * y * y) + 2.0 * p.fT2 * x * y;
      // The amount scales the displacement, not the position: 0 leaves the point and 2 doubles its
      // move. With centre and focal length 2000, x = 0.5, a scaled xd of 0.502 and a = 0.5, the
      // column goes from 3000 to 2000 + 2000 * 0.501 = 3002.
      const real64 nh = p.fCx + p.fFx * (x + a * (p.fScale * xd - x));
      const real64 nv = p.fCy + p.fFy * (y + a * (p.fScale * yd - y));
      rowH[j] = static_cast<float>(std::clamp(nh, minH, maxH));
      rowV[j] = static_cast<float>(std::clamp(nv, minV, maxV));
    }
  }
}

bool wz_lens_profile_warp::Initialize(const wz_negative& negative, const wz_adjust_params& settings,
                                      bool suppressAutoCA) {
  // Dropped first, so a warp set up again without success does not go on with the master of
  // earlier settings.
  fMaster.reset();
  fShifted = false;
  try {
    if (wz_setting_or_raw_default(settings, wz_adjust_param_index_of("DiduRavaverEnable")) == 0.0) return false;
    const wz_lens_profile_settings& lens = settings.fLensProfile;
    const int32 distortion = lens.DistortionScale();
    // A geometry-only render keeps the colour planes together.
    const int32 ca = suppressAutoCA ? 0 : lens.ChromaticAberrationScale();
    if (distortion <= 0 && ca <= 0) return false;

    std::unique_ptr<wz_lens_profile> profile = lens.FindProfile(negative);
    if (!profile) return false;
    // The profile is asked first, as that needs no node; the node is asked again below, because
    // the data for this shot may amount to no correction.
    const bool wantDistortion = distortion > 0 && profile->HasDistortion();
    const bool wantCA = ca > 0 && profile->HasLateralCA();
    if (!wantDistortion && !wantCA) return false;
    std::unique_ptr<wz_lens_profile_node> node = profile->NodeForShot(negative, lens.Active());
    if (!node) return false;
    const bool useDistortion = wantDistortion && !node->fDistortion.IsNOP();
    const bool useCA = wantCA && node->HasLateralCA();
    if (!useDistortion && !useCA) return false;

    fNode = *node;
    fInfo = profile->Info();
    fShot = wz_negative_resolution_info::FromNegative(negative);
    fDistortionPercent = useDistortion ? distortion : 0;
    // Percent becomes a factor from 0 to 2: 150 gives 1.5, and an unused correction gives 0.
    fDistortionAmount = dng_pin_real64(0.0, fDistortionPercent * 0.01, 2.0);
    fLateralCAPercent = useCA ? ca : 0;
    fLateralCAAmount = dng_pin_real64(0.0, fLateralCAPercent * 0.01, 2.0);

    const dng_int_rect stage3 = fShot.fBounds;
    if (fLateralCAPercent > 0) {
      // Colour planes that cannot be placed or would fold leave the planes
      // together; the geometry may still be corrected.
      if (!PlacePlane(0, stage3, fStage3Shift[0], fLateralCAAmount) ||
          !PlacePlane(2, stage3, fStage3Shift[1], fLateralCAAmount)) {
        fLateralCAPercent = 0;
        fLateralCAAmount = 0.0;
        if (!useDistortion) return false;
      }
      // Where the light lies is the optics' own displacement, whatever
      // amount the render moves it by.
      plane_shift whole;
      // whole is only scratch, as the values in fStage3Shift hold for either amount. With a render
      // amount of 0.5, a sound whole displacement makes RenderShareOfStage3Map 0.5; the fallback
      // makes it 1.
      fStage3Amount = PlacePlane(0, stage3, whole, 1.0) && PlacePlane(2, stage3, whole, 1.0) ? 1.0 : fLateralCAAmount;
    }
    std::unique_ptr<wz_lens_distortion_profile> model = PixelModel(stage3);
    if (!model) return false;
    const dng_int_rect crop = negative.CropAreaForLevel(0);
    // A colour-only correction gets a master too, at distortion amount 0, because the point maps
    // and the render's preparation depend on one.
    std::unique_ptr<wz_warp_calculator> master =
        MakeWarpCalculator(stage3, stage3, stage3, crop, *model, fDistortionAmount, fShot.fPixelAspect);
    if (!master->PrepareGeometry()) return false;

    if (useDistortion && fInfo.fModelKind == kLensModelKindFisheye) {
      // The test uses the full correction whatever the chosen amount, so moving the amount does
      // not switch the fill scaling on and off.
      std::unique_ptr<wz_warp_calculator> full =
          MakeWarpCalculator(stage3, stage3, stage3, crop, *model, 1.0, fShot.fPixelAspect);
      if (!full->PrepareGeometry()) return false;
      const dng_point_real64 q = full->RelativeInverseMap({0.0, 0.0});
      // Squared distance of the mapped corner from the crop's centre, where an unmoved corner has
      // 0.5. A corner mapped to (0.3, 0.3) gives 0.08 and a pull of 2.5, so the scale is not
      // searched; (0.2, 0.2) gives 0.18 and about 1.67, so it is.
      const real64 s2 = (q.v - 0.5) * (q.v - 0.5) + (q.h - 0.5) * (q.h - 0.5);
      if (s2 > 0.0 && s2 < 0.5 && std::sqrt(0.5 / s2) > kFisheyeCornerPull) {
        fMaster = std::move(master);
        return true;
      }
    }
    if (useDistortion) {
      // The geometry is prepared once more after the search, so that it is checked at the scale
      // the renders will use.
      master->FindScale();
      if (!master->PrepareGeometry()) return false;
    }
    fMaster = std::move(master);
    return true;
  } catch (...) {
    fMaster.reset();
    return false;
  }
}

std::unique_ptr<wz_warp_transform> wz_lens_profile_warp::Clone() const {
  return std::make_unique<wz_lens_profile_warp>(*this);
}

bool wz_lens_profile_warp::IsEqual(const wz_warp_transform& other) const {
  // A warp of another type fails the cast and is unequal. The percentages stand for the amounts,
  // which are derived from them.
  const auto* warp = dynamic_cast<const wz_lens_profile_warp*>(&other);
  return warp && warp->fNode == fNode && warp->fDistortionPercent == fDistortionPercent &&
         warp->fLateralCAPercent == fLateralCAPercent;
}

// The tag and the order of the writes are part of the fingerprint; changing either changes it for
// the same warp.
void wz_lens_profile_warp::PutFingerprintData(dng_stream& stream) const {
  stream.WriteBytes("prof", 4);
  fNode.Fingerprint(stream);
  fInfo.Fingerprint(stream);
  fShot.Fingerprint(stream);
  stream.WriteUInt32(static_cast<uint32>(fDistortionPercent));
  stream.WriteUInt32(static_cast<uint32>(fLateralCAPercent));
}

dng_point_real64 wz_lens_profile_warp::SrcToDst(const dng_point_real64& p) const {
  return MasterOf(fMaster).RelativeForwardMap(p);
}

dng_point_real64 wz_lens_profile_warp::DstToSrc(const dng_point_real64& p) const {
  return MasterOf(fMaster).RelativeInverseMap(p);
}

// A scale of 0.5 reports true and 0.6 false; without a master the answer is false.
bool wz_lens_profile_warp::MayUncoverBorder() const { return fMaster && fMaster->Scale() < kEdgeMaskScaleLimit; }

void wz_lens_profile_warp::Initialize(dng_host& host, const dng_int_rect& clamp, const dng_int_rect&,
                                      const dng_int_rect& edge, const dng_int_rect& edge2, const dng_int_rect& src,
                                      const dng_int_rect&, bool measure) {
  if (!fMaster) return;
  std::unique_ptr<wz_lens_distortion_profile> model;
  try {
    model = PixelModel(edge2);
  } catch (...) {
  }
  // Without a placement this render keeps the previous working calculator.
  if (!model) return;
  std::unique_ptr<wz_warp_calculator> working =
      MakeWarpCalculator(clamp, edge, edge2, src, *model, fDistortionAmount, fShot.fPixelAspect);
  // The scale comes from the master and is not searched for on this area, so renders of different
  // areas or sizes are all enlarged alike. It is set before the calculator is initialised.
  working->SetScale(fMaster->Scale());
  // On failure no working calculator is left, and MapBuffer then leaves the coordinates unchanged.
  fWorking = working->Initialize(host, measure) ? std::move(working) : nullptr;
  fClamp = clamp;
  // Red and blue move only if both can be placed on this render's pixels; if either fails, all
  // planes follow green.
  fShifted = fWorking && fLateralCAPercent > 0 && PlacePlane(0, edge2, fShift[0], fLateralCAAmount) &&
             PlacePlane(2, edge2, fShift[1], fLateralCAAmount);
}

real64 wz_lens_profile_warp::MaxScale() const { return fWorking ? std::max(1.0, fWorking->MaxSourceScale()) : 1.0; }

void wz_lens_profile_warp::CrossScale(real64& hPerV, real64& vPerH) const {
  const dng_point_real64 shear = fWorking ? fWorking->MaxSourceShear() : dng_point_real64();
  // Negative shear is raised to 0, and without a working calculator both values are 0.
  hPerV = std::max(0.0, shear.h);
  vPerH = std::max(0.0, shear.v);
}

void wz_lens_profile_warp::MapBuffer(float* v, float* h, uint32 rows, uint32 cols, int32 rowStep, int32 plane) const {
  // The distortion map must run first, since ShiftPlane starts from the position green sees.
  // Halving the plane number turns red (0) and blue (2) into the indices 0 and 1.
  if (fWorking) fWorking->MapGrid(v, h, rows, cols, rowStep);
  if (fShifted && (plane == 0 || plane == 2))
    ShiftPlane(fShift[plane / 2], fLateralCAAmount, fClamp, v, h, rows, cols, rowStep);
}

bool wz_lens_profile_warp::MapColourOnStage3(int32 plane, float* v, float* h, uint32 count) const {
  if (!fMaster || fLateralCAPercent <= 0 || (plane != 0 && plane != 2)) return false;
  // The points are handled as a single row of count columns. Results are held within the stage-3
  // bounds, not within a render's clamp area.
  ShiftPlane(fStage3Shift[plane / 2], fStage3Amount, fShot.fBounds, v, h, 1, count, int32(count));
  return true;
}

std::unique_ptr<wz_lens_profile_warp> MakeDiduRavaverWarp(const wz_negative& negative, const wz_adjust_params& settings,
                                                          bool suppressAutoCA) {
  auto warp = std::make_unique<wz_lens_profile_warp>(negative);
  // A failed set-up becomes null, so a warp returned from here has a master calculator.
  if (!warp->Initialize(negative, settings, suppressAutoCA)) return nullptr;
  return warp;
}
