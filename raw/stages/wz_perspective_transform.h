// The user's own geometric corrections: keystone, rotation and scale as one
// projective mapping, the manual lens distortion as a radial one, and the
// manual lateral chromatic aberration as a scale of the red and blue planes.
#pragma once

#include <algorithm>
#include <memory>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_matrix.h"
#include "raw/input/wz_lens_profile_id.h"
#include "raw/stages/wz_warp_transform.h"

class wz_negative;
class wz_params;

// The 35 mm focal length the keystone strength is judged by, pinned to
// [10, 1000]: the EXIF 35 mm figure when there is one, else the EXIF focal
// length times the sensor's format factor when the lens corrections know
// it, else (lens-profile correction on) the estimate of the profile the
// settings select, whose identification then goes to the record, else 35.
real64 PerspectiveFocalLength(const wz_negative& negative, const wz_params& settings,
                              wz_lens_profile_id* record = nullptr);

class wz_perspective_transform final : public wz_warp_transform {
 public:
  // aspect: width over height of the reference rectangle. A scale of 0
  // makes the mapping singular and throws matrix math.
  wz_perspective_transform(const wz_negative& negative, const wz_params& settings, real64 aspect);
  wz_perspective_transform(const wz_perspective_transform&) = default;

  std::unique_ptr<wz_warp_transform> Clone() const override;
  bool IsEqual(const wz_warp_transform& other) const override;
  void PutFingerprintData(dng_stream& stream) const override;
  dng_point_real64 SrcToDst(const dng_point_real64& p) const override;
  dng_point_real64 DstToSrc(const dng_point_real64& p) const override;
  bool MayUncoverBorder() const override;
  void Initialize(dng_host& host, const dng_int_rect& clamp, const dng_int_rect& outer, const dng_int_rect& edge,
                  const dng_int_rect& edge2, const dng_int_rect& src, const dng_int_rect& dst, bool measure) override;
  real64 MaxScale() const override { return fMaxScale; }
  void CrossScale(real64& hPerV, real64& vPerH) const override {
    hPerV = fCrossV;
    vPerH = fCrossH;
  }
  void MapBuffer(float* v, float* h, uint32 rows, uint32 cols, int32 rowStep, int32 plane) const override;

  const dng_matrix_3by3& Forward() const { return fForward; }
  const wz_lens_profile_id& LensRecord() const { return fLensRecord; }

 private:
  int32 fVertical = 0, fHorizontal = 0, fRotate = 0, fScale = 100;
  dng_matrix_3by3 fForward, fForwardAffine, fInverse;
  dng_int_rect fClampArea;
  float fPixelMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  real64 fMaxScale = 1.0, fCrossV = 0.0, fCrossH = 0.0;
  // The profile that gave the focal length; empty when another source did.
  wz_lens_profile_id fLensRecord;
};

// The centres of a mapping's source and destination rectangles in pixel
// coordinates, whose integers are pixel centres.
struct wz_pixel_centres {
  wz_pixel_centres() = default;
  wz_pixel_centres(const dng_int_rect& src, const dng_int_rect& dst);
  float fSrcV = 0.0f, fSrcH = 0.0f, fDstV = 0.0f, fDstH = 0.0f;
};

// r -> r (1 - k + k r^2).
class wz_manual_distortion_curve final : public dng_1d_function {
 public:
  explicit wz_manual_distortion_curve(real64 k) : fK(k) {}
  real64 Evaluate(real64 r) const override { return r * (r * (r * fK) + (1.0 - fK)); }

 private:
  real64 fK;
};

class wz_manual_distortion_transform final : public wz_warp_transform {
 public:
  // preceding: the corrections already chained before this one, or null;
  // the radius is fitted to the corners they leave.
  wz_manual_distortion_transform(const wz_negative& negative, const wz_params& settings, real64 aspect,
                                 const wz_warp_transform* preceding);
  wz_manual_distortion_transform(const wz_manual_distortion_transform&) = default;

  std::unique_ptr<wz_warp_transform> Clone() const override;
  bool IsEqual(const wz_warp_transform& other) const override;
  void PutFingerprintData(dng_stream& stream) const override;
  dng_point_real64 SrcToDst(const dng_point_real64& p) const override;
  dng_point_real64 DstToSrc(const dng_point_real64& p) const override;
  bool MayUncoverBorder() const override { return fAmount > 0; }
  void Initialize(dng_host& host, const dng_int_rect& clamp, const dng_int_rect& outer, const dng_int_rect& edge,
                  const dng_int_rect& edge2, const dng_int_rect& src, const dng_int_rect& dst, bool measure) override;
  real64 MaxScale() const override { return fK > 0.0 ? 1.0 + 2.0 * fK : 1.0 - fK; }
  void CrossScale(real64& hPerV, real64& vPerH) const override { hPerV = vPerH = 2.0 * std::abs(fK); }
  void MapBuffer(float* v, float* h, uint32 rows, uint32 cols, int32 rowStep, int32 plane) const override;

  real64 K() const { return fK; }

 private:
  real64 RadiusSq(real64 dv, real64 dh) const;

  int32 fAmount = 0;
  real64 fK = 0.0;
  wz_manual_distortion_curve fCurve{0.0};
  real64 fScaleH = 1.0, fScaleV = 1.0;
  float fPixelAspect = 1.0f;
  real64 fCornerFit = 1.0;
  dng_int_rect fClampArea;
  wz_pixel_centres fCentres;
  float fRadiusSq = 1.0f, fOffset = 1.0f, fSlope = 0.0f;
};

// The manual lateral chromatic-aberration correction of a three-colour
// negative: the red plane (0) by "ChromaticAberrationR" and the blue plane
// (2) by "ChromaticAberrationB" scaled about the centre of the reference
// rectangle, 1 + amount / 50000 (so +-100 is +-0.2 %, some 4 pixels in the
// corners of a 24-megapixel picture). A positive amount enlarges the plane,
// moving its detail outward; green, and the mapping of all planes together,
// stay as they are.
class wz_manual_lateral_ca_transform final : public wz_warp_transform {
 public:
  wz_manual_lateral_ca_transform(const wz_params& settings, real64 aspect);
  wz_manual_lateral_ca_transform(const wz_manual_lateral_ca_transform&) = default;

  // The enlargement of a plane for an amount, which is held to -100..100.
  static real64 PlaneScale(int32 amount);

  std::unique_ptr<wz_warp_transform> Clone() const override;
  bool IsEqual(const wz_warp_transform& other) const override;
  void PutFingerprintData(dng_stream& stream) const override;
  bool IsPlaneDependent() const override { return true; }
  // A shrunk plane leaves its corners to the edge pixels.
  bool MayUncoverBorder() const override { return fRed < 0 || fBlue < 0; }
  void Initialize(dng_host& host, const dng_int_rect& clamp, const dng_int_rect& outer, const dng_int_rect& edge,
                  const dng_int_rect& edge2, const dng_int_rect& src, const dng_int_rect& dst, bool measure) override;
  real64 MaxScale() const override { return std::max({1.0, 1.0 / PlaneScale(fRed), 1.0 / PlaneScale(fBlue)}); }
  real64 ExtraMargin() const override { return fExtraMargin; }
  void MapBuffer(float* v, float* h, uint32 rows, uint32 cols, int32 rowStep, int32 plane) const override;

 private:
  int32 fRed = 0, fBlue = 0;
  dng_int_rect fClampArea;
  wz_pixel_centres fCentres;
  real64 fExtraMargin = 0.0;
};

// The user's corrections in the order they chain (the manual distortion
// first), or null when the settings ask for none: renders that feed a
// calibration keep neutral settings and so get no transform.
std::unique_ptr<wz_warp_transform> MakeUserWarpTransform(const wz_negative& negative, const wz_params& settings,
                                                         real64 aspect,
                                                         std::unique_ptr<wz_warp_transform> preceding = nullptr);
