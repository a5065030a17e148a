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

wz_lens_profile_warp::wz_lens_profile_warp(const wz_lens_profile_warp& other)
    : wz_warp_transform(other),
      fNode(other.fNode),
      fInfo(other.fInfo),
      fShot(other.fShot),
      fDistortionPercent(other.fDistortionPercent),
      fLateralCAPercent(other.fLateralCAPercent),
      fDistortionAmount(other.fDistortionAmount),
      fLateralCAAmount(other.fLateralCAAmount),
      fMaster(other.fMaster ? other.fMaster->Clone() : nullptr),
      fWorking(other.fWorking ? other.fWorking->Clone() : nullptr) {}

std::unique_ptr<wz_lens_distortion_profile> wz_lens_profile_warp::PixelModel(const dng_int_rect& area) const {
  std::unique_ptr<wz_lens_profile_geometry> geometry =
      wz_lens_profile_geometry::Make(fShot, fInfo, fNode.fDistortion.fCommon, area, fNode.fFocalLength);
  if (!geometry) return nullptr;
  auto model = std::make_unique<wz_lens_distortion_profile>(fNode.fDistortion);
  const wz_lens_profile_common pixels = geometry->AsPixelModel();
  model->fCommon.fFocalLengthX = pixels.fFocalLengthX;
  model->fCommon.fFocalLengthY = pixels.fFocalLengthY;
  model->fCommon.fImageXCenter = pixels.fImageXCenter;
  model->fCommon.fImageYCenter = pixels.fImageYCenter;
  return model;
}

bool wz_lens_profile_warp::Initialize(const wz_negative& negative, const wz_adjust_params& settings, bool) {
  fMaster.reset();
  try {
    if (wz_setting_or_raw_default(settings, wz_adjust_param_index_of("DiduRavaverEnable")) == 0.0) return false;
    // Distortion only: the chromatic-aberration amount is taken as 0.
    wz_lens_profile_settings lens = settings.fLensProfile;
    lens.fCustom = lens.Active();
    lens.fCustom.fAmount[1] = 0;
    lens.fSetup = wz_lens_profile_settings::kCustom;
    if (lens.DistortionScale() <= 0) return false;

    std::unique_ptr<wz_lens_profile> profile = lens.FindProfile(negative);
    if (!profile || !profile->HasDistortion()) return false;
    std::unique_ptr<wz_lens_profile_node> node = profile->NodeForShot(negative, lens.Active());
    if (!node || node->fDistortion.IsNOP()) return false;

    fNode = *node;
    fInfo = profile->Info();
    fShot = wz_negative_resolution_info::FromNegative(negative);
    fDistortionPercent = lens.DistortionScale();
    fLateralCAPercent = 0;
    fDistortionAmount = dng_pin_real64(0.0, fDistortionPercent * 0.01, 2.0);
    fLateralCAAmount = 0.0;

    const dng_int_rect stage3 = fShot.fBounds;
    std::unique_ptr<wz_lens_distortion_profile> model = PixelModel(stage3);
    if (!model) return false;
    const dng_int_rect crop = negative.CropAreaForLevel(0);
    std::unique_ptr<wz_warp_calculator> master =
        MakeWarpCalculator(stage3, stage3, stage3, crop, *model, fDistortionAmount, fShot.fPixelAspect);
    if (!master->PrepareGeometry()) return false;

    if (fInfo.fModelKind == kLensModelKindFisheye) {
      std::unique_ptr<wz_warp_calculator> full =
          MakeWarpCalculator(stage3, stage3, stage3, crop, *model, 1.0, fShot.fPixelAspect);
      if (!full->PrepareGeometry()) return false;
      const dng_point_real64 q = full->RelativeInverseMap({0.0, 0.0});
      const real64 s2 = (q.v - 0.5) * (q.v - 0.5) + (q.h - 0.5) * (q.h - 0.5);
      if (s2 > 0.0 && s2 < 0.5 && std::sqrt(0.5 / s2) > kFisheyeCornerPull) {
        fMaster = std::move(master);
        return true;
      }
    }
    master->FindScale();
    if (!master->PrepareGeometry()) return false;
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
  const auto* warp = dynamic_cast<const wz_lens_profile_warp*>(&other);
  return warp && warp->fNode == fNode && warp->fDistortionPercent == fDistortionPercent &&
         warp->fLateralCAPercent == fLateralCAPercent;
}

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
  working->SetScale(fMaster->Scale());
  fWorking = working->Initialize(host, measure) ? std::move(working) : nullptr;
}

real64 wz_lens_profile_warp::MaxScale() const { return fWorking ? std::max(1.0, fWorking->MaxSourceScale()) : 1.0; }

void wz_lens_profile_warp::CrossScale(real64& hPerV, real64& vPerH) const {
  const dng_point_real64 shear = fWorking ? fWorking->MaxSourceShear() : dng_point_real64();
  hPerV = std::max(0.0, shear.h);
  vPerH = std::max(0.0, shear.v);
}

void wz_lens_profile_warp::MapBuffer(float* v, float* h, uint32 rows, uint32 cols, int32 rowStep, int32) const {
  if (fWorking) fWorking->MapGrid(v, h, rows, cols, rowStep);
}

std::unique_ptr<wz_lens_profile_warp> MakeDiduRavaverWarp(const wz_negative& negative, const wz_adjust_params& settings,
                                                          bool suppressAutoCA) {
  auto warp = std::make_unique<wz_lens_profile_warp>(negative);
  if (!warp->Initialize(negative, settings, suppressAutoCA)) return nullptr;
  return warp;
}
