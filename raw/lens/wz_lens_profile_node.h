// One shooting condition of a lens profile and its three models: geometric
// distortion (rectilinear or fisheye), lateral chromatic aberration (one
// geometric model per colour plane) and vignetting (a polynomial or a
// piecewise-linear gain over the radius). Units: focal lengths FocalLengthX
// and FocalLengthY in units of the larger image dimension, centres as
// fractions of width and height, coefficients and radii in units of the
// focal length; the node's focal length in millimetres, focus distance in
// metres, aperture as an APEX value. −1 means "not given".
//
// Models read themselves from, and write themselves to, the struct a
// settings reader or writer is positioned on. A read never throws: it fills
// a default model and assigns it only when everything read is usable, so a
// model holding a non-finite number or a piecewise gain out of order does
// not read at all.
#pragma once

#include <memory>

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_piecewise_linear.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_stream;
class wz_lens_profile_geometry;
class wz_lens_profile_info;
class wz_negative;

namespace wzs {
class wz_params_reader;
class wz_params_writer;
}  // namespace wzs

inline constexpr int32 kLensModelKindRectilinear = 0;
inline constexpr int32 kLensModelKindFisheye = 1;
inline constexpr int32 kLensModelKindCount = 2;

// "PerspectiveModel" or "FisheyeModel"; any other kind is a program error.
const char* wz_lens_model_kind_name(int32 kind);

// R[i] = A[i] + (B[i] − A[i])·w; vectors of different counts are a program error.
dng_vector BlendVector(const dng_vector& a, const dng_vector& b, real64 w);

// The union of both x lists, each point a + w·(b − a) of the two functions
// there; w ≤ 0 copies a, w ≥ 1 copies b. Both must be valid (program error).
dng_piecewise_linear BlendPiecewise(const dng_piecewise_linear& a, const dng_piecewise_linear& b, real64 w);

// Where a blend that cannot be done is reported: the default writes the
// message to the standard error stream. Null restores the default.
using wz_lens_blend_log = void (*)(const char* message);
void wz_set_lens_blend_log(wz_lens_blend_log log);

class wz_lens_profile_common {
 public:
  real64 fFocalLengthX = 0.0;
  real64 fFocalLengthY = 0.0;
  real64 fImageXCenter = 0.5;
  real64 fImageYCenter = 0.5;
  real64 fResidualMeanError = -1.0;
  real64 fResidualStandardDeviation = -1.0;

  bool HasFocalLengths() const { return fFocalLengthX > 0.0 && fFocalLengthY > 0.0; }

  bool Read(const wzs::wz_params_reader& reader);
  void Write(wzs::wz_params_writer& writer) const;
  // Focal lengths and centre; the residuals are no part of it.
  void Fingerprint(dng_stream& stream) const;

  // Focal lengths and centre mixed linearly, residuals not measured.
  static void Blend(const wz_lens_profile_common& a, const wz_lens_profile_common& b, real64 w,
                    wz_lens_profile_common& result);

  bool operator==(const wz_lens_profile_common& other) const;
  bool operator!=(const wz_lens_profile_common& other) const { return !(*this == other); }
};

class wz_lens_distortion_profile {
 public:
  wz_lens_profile_common fCommon;
  int32 fKind = kLensModelKindRectilinear;
  real64 fScaleFactor = 1.0;
  dng_vector fRadial{3};
  dng_vector fTangential{2};
  dng_vector fFisheye{2};

  bool IsValid() const;
  bool IsNOP() const;
  bool HasTangential() const { return fTangential[0] != 0.0 || fTangential[1] != 0.0; }

  bool Read(const wzs::wz_params_reader& reader, int32 kind);
  // Bad format (100006) for a kind other than 0 or 1.
  void Write(wzs::wz_params_writer& writer) const;
  void Fingerprint(dng_stream& stream) const;

  // False, leaving the result alone, when the kinds differ: the models come
  // from one file, so the mismatch is the file's fault and the shot gets no
  // correction rather than a failed render.
  [[nodiscard]] static bool Blend(const wz_lens_distortion_profile& a, const wz_lens_distortion_profile& b, real64 fa,
                                  real64 fb, real64 w, wz_lens_distortion_profile& result);

  bool operator==(const wz_lens_distortion_profile& other) const;
  bool operator!=(const wz_lens_distortion_profile& other) const { return !(*this == other); }
};

class wz_lens_lateral_ca_profile {
 public:
  static constexpr uint32 kMaxPlanes = 4;

  // 0 red relative to green, 1 green, 2 blue relative to green; plane 3 is
  // never filled while the count is 3.
  uint32 fPlaneCount = 3;
  wz_lens_distortion_profile fPlane[kMaxPlanes];

  bool IsValid() const;
  bool IsNOP() const;

  // Planes 0 and 2 are always rectilinear, so only plane 1 takes `kind`.
  // A plane of 4 or more is a program error ("Bad plane.").
  bool ReadPlane(const wzs::wz_params_reader& reader, int32 kind, uint32 plane);
  void WritePlane(wzs::wz_params_writer& writer, uint32 plane) const;
  void Fingerprint(dng_stream& stream) const;

  // False, leaving the result alone, when the plane counts or a plane's
  // kinds differ (see the distortion blend).
  [[nodiscard]] static bool Blend(const wz_lens_lateral_ca_profile& a, const wz_lens_lateral_ca_profile& b, real64 fa,
                                  real64 fb, real64 w, wz_lens_lateral_ca_profile& result);

  bool operator==(const wz_lens_lateral_ca_profile& other) const;
  bool operator!=(const wz_lens_lateral_ca_profile& other) const { return !(*this == other); }
};

class wz_lens_vignetting_profile {
 public:
  wz_lens_profile_common fCommon;
  dng_vector fCoefficients{3};
  dng_piecewise_linear fPiecewise;

  bool IsNOP() const;
  // The gain at normalised radius r (radius over focal length): the
  // piecewise gain when valid, else 1 + k1·r² + k2·r⁴ + k3·r⁶.
  real64 EvaluateGain(real64 r) const;

  bool Read(const wzs::wz_params_reader& reader);
  void Write(wzs::wz_params_writer& writer) const;
  void Fingerprint(dng_stream& stream) const;

  // A copy whose piecewise gain is the polynomial at 32 radii from 0 to u/f
  // (u a radius in units of the larger image dimension, f the focal length).
  wz_lens_vignetting_profile SampleAsPiecewise(real64 f, real64 u) const;

  static void Blend(const wz_lens_vignetting_profile& a, const wz_lens_vignetting_profile& b, real64 fa, real64 fb,
                    real64 w, wz_lens_vignetting_profile& result);

  bool operator==(const wz_lens_vignetting_profile& other) const;
  bool operator!=(const wz_lens_vignetting_profile& other) const { return !(*this == other); }
};

class wz_lens_profile_node {
 public:
  // 0 for nodes read from a profile, 1 for a node interpolated for a shot.
  uint8 fInterpolated = 0;
  real64 fFocalLength = -1.0;
  real64 fFocusDistance = -1.0;
  real64 fApertureValue = -1.0;
  wz_lens_distortion_profile fDistortion;
  wz_lens_vignetting_profile fVignetting;
  wz_lens_lateral_ca_profile fLateralCA;

  bool HasFocalLength() const { return fFocalLength > 0.0; }
  bool HasFocusDistance() const { return fFocusDistance > 0.0; }
  bool HasApertureValue() const { return fApertureValue > 0.0; }
  bool HasVignetting() const { return !fVignetting.IsNOP(); }
  bool HasLateralCA() const { return !fLateralCA.IsNOP(); }
  // A node without any correction is of no use to a shot.
  bool HasCorrection() const { return !fDistortion.IsNOP() || HasVignetting() || HasLateralCA(); }
  // The vignetting model placed on the area of the negative at the node's
  // focal length (wz_lens_profile_geometry.h); null when it cannot be.
  std::unique_ptr<wz_lens_profile_geometry> MakeGeometry(const wz_negative& negative, const dng_int_rect& area,
                                                         const wz_lens_profile_info& info) const;

  void Fingerprint(dng_stream& stream) const;

  bool operator==(const wz_lens_profile_node& other) const;
  bool operator!=(const wz_lens_profile_node& other) const { return !(*this == other); }
};
