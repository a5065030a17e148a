/*
 * Works out colour matrices for a camera profile. Six adjustment values become a matrix in
 * ProPhoto RGB, which is inverted, carried into XYZ and multiplied onto the profile's colour
 * matrices. Forward matrices are derived from the colour matrices as they stand, so the adjustment
 * has to be applied first; a later one would not reach them.
 */
#include "raw/formats/wz_camera_calibration.h"

#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_temperature.h"
#include "dng/foundation/dng_xy_coordinate.h"

dng_matrix_3by3 wz_calibration_matrix(const wz_calibration_values& v) {
  const real64 hr = 0.0033 * v.fRedHue, hg = 0.0033 * v.fGreenHue, hb = 0.0033 * v.fBlueHue;
  const real64 sr = 0.004 * v.fRedSaturation, sg = 0.004 * v.fGreenSaturation, sb = 0.004 * v.fBlueSaturation;
  // Hue is the right-hand factor of the product, so it acts first. With only a red hue of 10, hr
  // is 0.033 and the second row becomes 0.033, 0.967, 0.
  const dng_matrix_3by3 hue(1 + hg - hb, -hg, hb, hr, 1 + hb - hr, -hb, -hr, hg, 1 + hr - hg);
  const dng_matrix_3by3 saturation(1 + sg + sb, -sg, -sb, -sr, 1 + sr + sb, -sb, -sr, -sg, 1 + sr + sg);
  return dng_matrix_3by3(dng_matrix_multiply(saturation, hue));
}

dng_matrix_3by3 wz_calibration_matrix_xyz(const wz_calibration_values& values) {
  const dng_color_space& prophoto = dng_space_ProPhoto::Get();
  // A colour matrix takes XYZ to camera values, so the adjustment is undone on its XYZ side, hence
  // the inverse.
  return dng_matrix_3by3(dng_matrix_multiply(
      prophoto.MatrixToPCS(),
      dng_matrix_multiply(dng_matrix_invert(wz_calibration_matrix(values)), prophoto.MatrixFromPCS())));
}

void wz_apply_calibration_adjust(dng_camera_profile& profile, const wz_calibration_values& values) {
  const dng_matrix m = wz_calibration_matrix_xyz(values);
  if (profile.ColorMatrix1().Cols() == 3) profile.SetColorMatrix1(dng_matrix_multiply(profile.ColorMatrix1(), m));
  if (profile.ColorMatrix2().Cols() == 3) profile.SetColorMatrix2(dng_matrix_multiply(profile.ColorMatrix2(), m));
}

dng_matrix wz_forward_matrix_from_color_matrix(const dng_matrix& colorMatrix, const dng_matrix& reduction,
                                               uint32 illuminant) {
  dng_xy_coordinate white = dng_xy_coordinate_D50();
  if (illuminant == 17) white = dng_xy_coordinate(0.4476, 0.4074);
  if (illuminant == 21) white = dng_xy_coordinate(0.3127, 0.3290);
  const dng_matrix t = dng_matrix_multiply(colorMatrix, dng_white_adaptation_matrix(dng_xy_coordinate_D50(), white));
  const dng_vector_3 d50 = dng_xyz_D50();
  const dng_vector n = dng_matrix_times_vector(t, d50);
  const bool hinted = t.Rows() != t.Cols() && reduction.Rows() == t.Cols() && reduction.Cols() == t.Rows();
  // n is t applied to D50, so the inverse of t times n on the diagonal sends a camera value of all
  // ones back to D50.
  dng_matrix f =
      dng_matrix_multiply(hinted ? dng_matrix_invert_with_hint(t, reduction) : dng_matrix_invert(t), n.AsDiagonal());
  dng_vector ones(f.Cols());
  for (uint32 i = 0; i < ones.Count(); ++i) ones[i] = 1.0;
  const dng_vector v = dng_matrix_times_vector(f, ones);
  for (uint32 r = 0; r < f.Rows(); ++r) {
    // v[r] is the sum of row r, so this scaling takes out rounding error and leaves the row
    // summing to d50[r].
    const real64 scale = d50[r] / v[r];
    for (uint32 c = 0; c < f.Cols(); ++c) f[r][c] *= scale;
  }
  return f;
}

void wz_compute_forward_matrices(dng_camera_profile& profile) {
  if (profile.ForwardMatrix1().NotEmpty()) return;
  profile.SetForwardMatrix1(wz_forward_matrix_from_color_matrix(profile.ColorMatrix1(), profile.ReductionMatrix1(),
                                                                profile.CalibrationIlluminant1()));
  const dng_matrix& second = profile.ColorMatrix2();
  // A profile without a second colour matrix fails the column test and keeps only its first
  // forward matrix.
  if (second.Cols() == 3 && second.Rows() == profile.ColorMatrix1().Rows()) {
    profile.SetForwardMatrix2(
        wz_forward_matrix_from_color_matrix(second, profile.ReductionMatrix2(), profile.CalibrationIlluminant2()));
  }
}
