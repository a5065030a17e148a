/*
 * Folds the analog balance and camera calibration into the profile's colour matrices once, in the
 * constructor, and leaves the two calibrations ordered by temperature. ColorMatrixForWhite mixes
 * them for a given white and serves both directions: SetWhitePointXY goes from a white to the
 * camera neutral and matrices, NeutralToWhitePointXY searches from a neutral back to a white. Only
 * SetWhitePointXY fills the stored white, neutral and conversion matrices, so it must run before
 * they are read; the search leaves them alone.
 */
#include "dng/files/dng_color_spec.h"

#include <algorithm>
#include <cmath>

#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_temperature.h"

namespace {

// g is the weight of a; at or beyond either end one matrix is returned whole, so nothing is
// extrapolated.
dng_matrix Blend(real64 g, const dng_matrix& a, const dng_matrix& b) {
  if (g >= 1.0) return a;
  if (g <= 0.0) return b;
  return dng_matrix_add(dng_matrix_scaled(g, a), dng_matrix_scaled(1.0 - g, b));
}

// A matrix present in only one calibration is used whatever g is; with both empty the result is
// empty, which SetWhitePointXY tests for.
dng_matrix ChooseOrBlend(real64 g, const dng_matrix& a, const dng_matrix& b) {
  if (a.NotEmpty() && b.NotEmpty()) return Blend(g, a, b);
  if (a.NotEmpty()) return a;
  return b;
}

}  // namespace

dng_color_spec::dng_color_spec(const dng_negative& negative, const dng_camera_profile* profile)
    : fChannels(negative.ColorChannels()) {
  if (fChannels == 1) return;
  if (!profile || !profile->IsValid(fChannels)) dng_throw_bad_format("no valid camera profile");
  if (profile->WasStubbed()) dng_throw_program_error("Using stubbed profile");
  const uint32 n = fChannels;

  fTemperature1 = profile->CalibrationTemperature1();
  fTemperature2 = profile->CalibrationTemperature2();
  fColorMatrix1 = profile->ColorMatrix1();
  fColorMatrix2 = profile->ColorMatrix2();
  fForwardMatrix1 = profile->ForwardMatrix1();
  fForwardMatrix2 = profile->ForwardMatrix2();
  fReductionMatrix1 = profile->ReductionMatrix1();
  fReductionMatrix2 = profile->ReductionMatrix2();

  // Identity stays wherever the signatures differ or a calibration is not n by n.
  fCameraCalibration1.SetIdentity(n);
  fCameraCalibration2.SetIdentity(n);
  if (negative.CameraCalibrationSignature() == profile->ProfileCalibrationSignature()) {
    const dng_matrix& c1 = negative.CameraCalibration1();
    const dng_matrix& c2 = negative.CameraCalibration2();
    if (c1.Rows() == n && c1.Cols() == n) fCameraCalibration1 = c1;
    if (c2.Rows() == n && c2.Cols() == n) fCameraCalibration2 = c2;
  }

  fAnalogBalance = dng_matrix(n, n);
  for (uint32 j = 0; j < n; ++j) fAnalogBalance[j][j] = negative.AnalogBalance(j);

  dng_normalize_forward_matrix(fForwardMatrix1);
  fColorMatrix1 = dng_matrix_multiply(dng_matrix_multiply(fAnalogBalance, fCameraCalibration1), fColorMatrix1);

  // Without two distinct positive temperatures the second set becomes a copy of the first, already
  // balanced and calibrated. The equal temperatures then keep ColorMatrixForWhite out of its
  // division by zero.
  if (!profile->HasSecondColorMatrix() || fTemperature1 <= 0.0 || fTemperature2 <= 0.0 ||
      fTemperature1 == fTemperature2) {
    fTemperature1 = fTemperature2 = 5000.0;
    fColorMatrix2 = fColorMatrix1;
    fForwardMatrix2 = fForwardMatrix1;
    fReductionMatrix2 = fReductionMatrix1;
    fCameraCalibration2 = fCameraCalibration1;
  } else {
    dng_normalize_forward_matrix(fForwardMatrix2);
    fColorMatrix2 = dng_matrix_multiply(dng_matrix_multiply(fAnalogBalance, fCameraCalibration2), fColorMatrix2);
    // ColorMatrixForWhite needs the lower temperature first, and every pair must swap with it.
    if (fTemperature1 > fTemperature2) {
      std::swap(fTemperature1, fTemperature2);
      std::swap(fColorMatrix1, fColorMatrix2);
      std::swap(fForwardMatrix1, fForwardMatrix2);
      std::swap(fReductionMatrix1, fReductionMatrix2);
      std::swap(fCameraCalibration1, fCameraCalibration2);
    }
  }
}

dng_matrix dng_color_spec::ColorMatrixForWhite(const dng_xy_coordinate& white, dng_matrix* forwardMatrix,
                                               dng_matrix* reductionMatrix, dng_matrix* cameraCalibration) const {
  const real64 t = dng_temperature_tint(white).Temperature();
  real64 g;
  if (t <= fTemperature1) {
    g = 1.0;
  } else if (t >= fTemperature2) {
    g = 0.0;
  } else {
    // Linear in inverse temperature: between 3000 and 6000, a white of 4000 gives (1/12000) /
    // (1/6000) = 0.5, not the 0.67 of a linear scale.
    g = (1.0 / t - 1.0 / fTemperature2) / (1.0 / fTemperature1 - 1.0 / fTemperature2);
  }
  if (forwardMatrix) *forwardMatrix = ChooseOrBlend(g, fForwardMatrix1, fForwardMatrix2);
  if (reductionMatrix) *reductionMatrix = ChooseOrBlend(g, fReductionMatrix1, fReductionMatrix2);
  if (cameraCalibration) *cameraCalibration = Blend(g, fCameraCalibration1, fCameraCalibration2);
  return Blend(g, fColorMatrix1, fColorMatrix2);
}

void dng_color_spec::SetWhitePointXY(const dng_xy_coordinate& white) {
  fWhiteXY = white;
  if (fChannels == 1) {
    fCameraWhite = dng_vector(1);
    fCameraWhite[0] = 1.0;
    fCameraToPCS = dng_xyz_D50().AsColumn();
    return;
  }
  dng_matrix forward, reduction, calibration;
  const dng_matrix m = ColorMatrixForWhite(white, &forward, &reduction, &calibration);

  fCameraWhite = dng_matrix_times_vector(m, dng_xy_to_xyz(white));
  const real64 top = fCameraWhite.MaxEntry();
  for (uint32 j = 0; j < fCameraWhite.Count(); ++j) {
    // The largest entry becomes 1, so (0.4, 0.8, 0.6) gives (0.5, 1, 0.75); a zero maximum sets
    // every entry to 0.001.
    const real64 v = top != 0.0 ? fCameraWhite[j] / top : 0.0;
    // NaN from a degenerate matrix joins the lower limit.
    fCameraWhite[j] = v >= 0.001 ? std::min(v, 1.0) : 0.001;
  }

  fPCStoCamera = dng_matrix_multiply(m, dng_white_adaptation_matrix(dng_xy_coordinate_D50(), white));
  // Scaled so that D50 white reaches exactly 1 in its largest camera channel.
  const real64 scale = dng_matrix_times_vector(fPCStoCamera, dng_xyz_D50()).MaxEntry();
  if (scale != 0.0) fPCStoCamera.Scale(1.0 / scale);

  if (forward.NotEmpty()) {
    // k takes balance and calibration back out; dividing by w then turns the camera white into all
    // ones before the forward matrix applies.
    const dng_matrix k = dng_matrix_invert(dng_matrix_multiply(fAnalogBalance, calibration));
    const dng_vector w = dng_matrix_times_vector(k, fCameraWhite);
    fCameraToPCS = dng_matrix_multiply(dng_matrix_multiply(forward, dng_matrix_invert(w.AsDiagonal())), k);
  } else if (reduction.NotEmpty() && fChannels > 3) {
    fCameraToPCS = dng_matrix_invert_with_hint(fPCStoCamera, reduction);
  } else {
    fCameraToPCS = dng_matrix_invert(fPCStoCamera);
  }
}

dng_xy_coordinate dng_color_spec::NeutralToWhitePointXY(const dng_vector& neutral) const {
  if (fChannels == 1) return dng_xy_coordinate_D50();
  constexpr uint32 kMaxPasses = 30;
  dng_xy_coordinate current = dng_xy_coordinate_D50();
  // The matrix depends on the white being sought, so each pass solves with the last estimate until
  // x and y together move less than 1e-7.
  for (uint32 pass = 0; pass < kMaxPasses; ++pass) {
    const dng_matrix m = ColorMatrixForWhite(current);
    dng_xy_coordinate next = dng_xyz_to_xy(dng_matrix_times_vector(dng_matrix_invert(m), neutral));
    if (std::fabs(next.x - current.x) + std::fabs(next.y - current.y) < 1e-7) return next;
    // Estimates may swing between two points, so the last pass settles on their midpoint: 0.34 and
    // 0.36 give 0.35.
    if (pass == kMaxPasses - 1) next = dng_xy_coordinate((current.x + next.x) * 0.5, (current.y + next.y) * 0.5);
    current = next;
  }
  return current;
}
