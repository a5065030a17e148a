// The warp that corrects a lens's distortion by the profile the image's
// settings choose, interpolated for the shot and placed on the image, scaled
// so the corrected image fills the crop. Points are relative to the crop;
// the pixel maps of a render come from the working calculator that each
// preparation builds. Green, and any single map, follow the distortion
// model; with a chromatic-aberration amount, red and blue then move on by
// the profile's red-to-green and blue-to-green planes about their centre.
#pragma once

#include <memory>

#include "raw/lens/wz_lens_profile_geometry.h"
#include "raw/lens/wz_lens_profile_info.h"
#include "raw/lens/wz_lens_profile_node.h"
#include "raw/lens/wz_warp_calculator.h"
#include "raw/stages/wz_warp_transform.h"

class wz_adjust_params;
class wz_negative;

// Below this fill scale the corrected image leaves the crop's edges
// uncovered.
inline constexpr real64 kEdgeMaskScaleLimit = 0.55;

class wz_lens_profile_warp final : public wz_warp_transform {
 public:
  explicit wz_lens_profile_warp(const wz_negative& negative);
  wz_lens_profile_warp(const wz_lens_profile_warp& other);

  // False when no correction results: correction off, neither a positive
  // distortion amount nor a chromatic-aberration one the shot's node can
  // use, no profile of the image's rawness, no placement on the image, or a
  // model that folds, overflows or leaves the image. suppressAutoCA (a
  // geometry-only render) keeps the colour planes together. Never throws.
  bool Initialize(const wz_negative& negative, const wz_adjust_params& settings, bool suppressAutoCA);
  using wz_warp_transform::Initialize;

  std::unique_ptr<wz_warp_transform> Clone() const override;
  bool IsEqual(const wz_warp_transform& other) const override;
  void PutFingerprintData(dng_stream& stream) const override;
  // Without a master calculator both are the program error "Invalid master
  // calculator.".
  dng_point_real64 SrcToDst(const dng_point_real64& p) const override;
  dng_point_real64 DstToSrc(const dng_point_real64& p) const override;
  bool IsPlaneDependent() const override { return fLateralCAPercent > 0; }
  bool MayUncoverBorder() const override;
  void Initialize(dng_host& host, const dng_int_rect& clamp, const dng_int_rect& outer, const dng_int_rect& edge,
                  const dng_int_rect& edge2, const dng_int_rect& src, const dng_int_rect& dst, bool measure) override;
  real64 MaxScale() const override;
  void CrossScale(real64& hPerV, real64& vPerH) const override;
  void MapBuffer(float* v, float* h, uint32 rows, uint32 cols, int32 rowStep, int32 plane) const override;

  int32 DistortionPercent() const { return fDistortionPercent; }
  real64 DistortionAmount() const { return fDistortionAmount; }
  int32 LateralCAPercent() const { return fLateralCAPercent; }
  // For points green's light reaches on the stage-3 image (integers at
  // pixel centres), where red (plane 0) or blue (2) light of the same point
  // lies there by the profile (its whole displacement, whatever amount the
  // render corrects by), within the image; maps
  // count points in place. False, leaving them, without that correction.
  bool MapColourOnStage3(int32 plane, float* v, float* h, uint32 count) const;
  // What the render moves red and blue by, as a share of that displacement.
  real64 RenderShareOfStage3Map() const { return fStage3Amount > 0.0 ? fLateralCAAmount / fStage3Amount : 0.0; }
  const wz_warp_calculator* Master() const { return fMaster.get(); }

 private:
  // The node's distortion model on the area's pixels; null when it cannot
  // be placed.
  std::unique_ptr<wz_lens_distortion_profile> PixelModel(const dng_int_rect& area) const;

  // One colour plane relative to green, placed on a render's pixels.
  struct plane_shift {
    real64 fCx = 0.0, fCy = 0.0, fFx = 1.0, fFy = 1.0;
    real64 fScale = 1.0, fK1 = 0.0, fK2 = 0.0, fK3 = 0.0, fT1 = 0.0, fT2 = 0.0;
  };
  // The red (0) or blue (2) plane on the area; false when it cannot be placed.
  bool PlacePlane(int32 plane, const dng_int_rect& area, plane_shift& shift, real64 amount) const;
  void ShiftPlane(const plane_shift& shift, real64 amount, const dng_int_rect& clamp, float* v, float* h, uint32 rows,
                  uint32 cols, int32 rowStep) const;

  wz_lens_profile_node fNode;
  wz_lens_profile_info fInfo;
  wz_negative_resolution_info fShot;
  int32 fDistortionPercent = 0;
  int32 fLateralCAPercent = 0;
  real64 fDistortionAmount = 0.0;
  real64 fLateralCAAmount = 0.0;
  // The amount of MapColourOnStage3.
  real64 fStage3Amount = 0.0;
  std::unique_ptr<wz_warp_calculator> fMaster;
  std::unique_ptr<wz_warp_calculator> fWorking;
  // Red and blue of the working render, in effect while fShifted.
  plane_shift fShift[2];
  bool fShifted = false;
  // Red and blue on the stage-3 image, in effect while fLateralCAPercent > 0.
  plane_shift fStage3Shift[2];
  dng_int_rect fClamp;
};

// The lens-profile warp for the settings, or null when it gives no
// correction.
std::unique_ptr<wz_lens_profile_warp> MakeDiduRavaverWarp(const wz_negative& negative, const wz_adjust_params& settings,
                                                          bool suppressAutoCA);
