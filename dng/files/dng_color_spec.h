// The colour conversions of one negative under one camera profile: the
// profile's two calibrations interpolated to any white point, giving the
// camera neutral and the matrices between camera values and XYZ D50.
#pragma once

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_types.h"
#include "dng/foundation/dng_xy_coordinate.h"

class dng_camera_profile;
class dng_negative;

class dng_color_spec {
 public:
  // Bad format (100006) for a missing or invalid profile, program error
  // (100000) for a stubbed one. One channel computes nothing.
  dng_color_spec(const dng_negative& negative, const dng_camera_profile* profile);
  virtual ~dng_color_spec() = default;
  dng_color_spec(const dng_color_spec&) = default;
  dng_color_spec& operator=(const dng_color_spec&) = default;

  uint32 Channels() const { return fChannels; }
  real64 Temperature1() const { return fTemperature1; }
  real64 Temperature2() const { return fTemperature2; }

  dng_matrix ColorMatrixForWhite(const dng_xy_coordinate& white, dng_matrix* forwardMatrix = nullptr,
                                 dng_matrix* reductionMatrix = nullptr, dng_matrix* cameraCalibration = nullptr) const;

  void SetWhitePointXY(const dng_xy_coordinate& white);
  const dng_xy_coordinate& WhitePointXY() const { return fWhiteXY; }
  const dng_vector& CameraNeutralVector() const { return fCameraWhite; }
  const dng_matrix& CameraToPCSMatrix() const { return fCameraToPCS; }
  const dng_matrix& PCStoCameraMatrix() const { return fPCStoCamera; }

  dng_xy_coordinate NeutralToWhitePointXY(const dng_vector& neutral) const;

 protected:
  uint32 fChannels = 0;
  real64 fTemperature1 = 0.0;
  real64 fTemperature2 = 0.0;
  dng_matrix fColorMatrix1;
  dng_matrix fColorMatrix2;
  dng_matrix fForwardMatrix1;
  dng_matrix fForwardMatrix2;
  dng_matrix fReductionMatrix1;
  dng_matrix fReductionMatrix2;
  dng_matrix fCameraCalibration1;
  dng_matrix fCameraCalibration2;
  dng_matrix fAnalogBalance;
  dng_xy_coordinate fWhiteXY;
  dng_vector fCameraWhite;
  dng_matrix fCameraToPCS;
  dng_matrix fPCStoCamera;
};
