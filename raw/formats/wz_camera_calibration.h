// The colour arithmetic the built-in camera profiles rest on: the
// calibration adjustment made from six hue and saturation values, and
// forward matrices derived from colour matrices.
#pragma once

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_types.h"

class dng_camera_profile;

// The six values in their order: red hue, red saturation, green hue, green
// saturation, blue hue, blue saturation.
struct wz_calibration_values {
  int32 fRedHue = 0, fRedSaturation = 0, fGreenHue = 0, fGreenSaturation = 0, fBlueHue = 0, fBlueSaturation = 0;
};

// The adjustment in ProPhoto RGB (every row sums to 1, so neutral stays
// neutral; all zeros give the identity) and carried into XYZ D50.
dng_matrix_3by3 wz_calibration_matrix(const wz_calibration_values& values);
dng_matrix_3by3 wz_calibration_matrix_xyz(const wz_calibration_values& values);

// Each three-column colour matrix of the profile times the XYZ form, stored
// back through the profile's setters.
void wz_apply_calibration_adjust(dng_camera_profile& profile, const wz_calibration_values& values);

// The forward matrix (white-balanced camera to XYZ D50) that goes with a
// colour matrix under the illuminant (an EXIF light-source code: 17 is
// standard light A, 21 D65, any other D50); the all-ones camera white maps
// exactly to D50. A reduction matrix of the transposed shape guides the
// inverse of a non-square matrix. Matrix math (100007) for shapes that do
// not fit.
dng_matrix wz_forward_matrix_from_color_matrix(const dng_matrix& colorMatrix, const dng_matrix& reduction,
                                               uint32 illuminant);
// Forward matrices for a profile that has none: the first, and the second
// when the profile has two colour matrices. A profile with a first forward
// matrix is left as it is.
void wz_compute_forward_matrices(dng_camera_profile& profile);
