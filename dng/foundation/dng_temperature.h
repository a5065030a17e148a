// Chromaticity and XYZ, colour temperature and tint (Robertson's
// isotemperature lines in the CIE 1960 uv diagram), and white adaptation.
#pragma once

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_types.h"
#include "dng/foundation/dng_xy_coordinate.h"

// XYZ with Y = 1; x and y are clamped to 0.000001..0.999999 and scaled down
// when their sum passes 0.999999.
dng_vector_3 dng_xy_to_xyz(const dng_xy_coordinate& xy);
// D50 for a vector whose components sum to 0 or less.
dng_xy_coordinate dng_xyz_to_xy(const dng_vector& xyz);
dng_vector_3 dng_xyz_D50();

class dng_temperature_tint {
 public:
  dng_temperature_tint() = default;
  explicit dng_temperature_tint(const dng_xy_coordinate& xy) { SetFromXY(xy); }

  real64 Temperature() const { return fTemperature; }
  real64 Tint() const { return fTint; }
  void SetTemperature(real64 temperature) { fTemperature = temperature; }
  void SetTint(real64 tint) { fTint = tint; }

  void SetFromXY(const dng_xy_coordinate& xy);
  dng_xy_coordinate ToXY() const;

 private:
  real64 fTemperature = 0.0;
  real64 fTint = 0.0;
};

// Maps XYZ under the first white to XYZ under the second (linear Bradford).
dng_matrix_3by3 dng_white_adaptation_matrix(const dng_xy_coordinate& white1, const dng_xy_coordinate& white2);
