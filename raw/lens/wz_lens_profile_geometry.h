// Placing a profile's model, stored in units of the calibration images, on
// the pixels actually processed: how many pixels lie on a millimetre of the
// image's sensor, how the processed area maps onto that sensor (which also
// gives the image's crop factor), and the model's centre, focal lengths and
// largest radii in pixels.
//
// Pixel coordinates put a pixel's centre on an integer: a centre fraction c
// across an area from left to right (exclusive) lies at left + (W − 1) · c,
// so 0 is the first pixel column and 1 the last.
#pragma once

#include <memory>

#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"
#include "raw/lens/wz_lens_profile_node.h"

class dng_stream;
class wz_lens_profile_info;
class wz_negative;

inline constexpr real64 kFullFrameHeightMM = 24.0;
inline constexpr real64 kFullFrameWidthMM = 36.0;
// An image's sensor counts as the profile's while it is at most this much
// smaller.
inline constexpr real64 kSensorCropTolerance = 1.05;
// A focal length below this counts as none.
inline constexpr real64 kMinLensFocalLength = 0.0001;

// (vertical, horizontal) pixels per millimetre of the negative's sensor:
// from the EXIF focal-plane resolution, else from the EXIF focal length and
// its 35 mm equivalent, or from the built-in table of known cameras, which
// wins for the models it overrides. (0, 0) when nothing says.
dng_point_real64 SensorPixelsPerMillimetre(const wz_negative& negative);

class wz_negative_resolution_info {
 public:
  real64 fPixelsPerMMV = 0.0;
  real64 fPixelsPerMMH = 0.0;
  dng_int_rect fBounds;  // the stage-3 image
  real64 fHeight = 0.0;
  real64 fWidth = 0.0;
  real64 fDefaultScaleV = 0.0;
  real64 fDefaultScaleH = 0.0;
  real64 fPixelAspect = 1.0;
  real64 fLevelScale = 1.0;

  static wz_negative_resolution_info FromNegative(const wz_negative& negative);
  // Every value usable: positive and finite, a stage-3 image of more than
  // one pixel each way.
  bool IsValid() const;
  void Fingerprint(dng_stream& stream) const;
};

class wz_lens_sensor_mapping {
 public:
  wz_negative_resolution_info fResolution;
  real64 fTop = 0.0, fLeft = 0.0, fBottom = 0.0, fRight = 0.0;
  real64 fScaleV = 0.0, fScaleH = 0.0;
  real64 fPixelsPerMMV = 0.0, fPixelsPerMMH = 0.0;
  real64 fSensorMMV = 0.0, fSensorMMH = 0.0;
  real64 fMaxDimension = 0.0;
  real64 fDiagonalPixels = 0.0;
  real64 fDiagonalMM = 0.0;
  real64 fDiagonalPixelsPerMM = 0.0;
  real64 fCropFactor = 0.0;
  real64 fFocalLengthMM = 0.0;
  real64 fFocalLengthPixels = 0.0;
  real64 fNormalizedFocalLength = 0.0;

  // The silent error (100002) for an unusable resolution, an empty area or
  // a focal length that is negative or not finite, before any division.
  void Compute(const wz_negative_resolution_info& resolution, const dng_int_rect& area, real64 focalLengthMM);
  // Null on any failure.
  static std::unique_ptr<wz_lens_sensor_mapping> Make(const wz_negative_resolution_info& resolution,
                                                      const dng_int_rect& area, real64 focalLengthMM);
  // Over the stage-3 image at the EXIF focal length; null without one.
  static std::unique_ptr<wz_lens_sensor_mapping> FromNegative(const wz_negative& negative);
};

class wz_lens_profile_geometry {
 public:
  real64 fTop = 0.0, fLeft = 0.0, fBottom = 0.0, fRight = 0.0;
  real64 fCenterRow = 0.0, fCenterCol = 0.0;
  real64 fFocalPixelsV = 0.0, fFocalPixelsH = 0.0;
  real64 fMaxDistanceV = 0.0, fMaxDistanceH = 0.0;
  real64 fMaxNormalizedV = 0.0, fMaxNormalizedH = 0.0;
  real64 fMaxRadiusPixels = 0.0, fMaxRadiusPixels2 = 0.0;
  real64 fMaxRadius = 0.0, fMaxRadius2 = 0.0;
  real64 fPixelAspect = 1.0;

  // The silent error (100002) when the model cannot be placed: an empty
  // area, no focal lengths, or a value that is not finite or would divide
  // by zero.
  void Compute(const wz_negative_resolution_info& resolution, const wz_lens_profile_info& info,
               const wz_lens_profile_common& common, const dng_int_rect& area, real64 focalLengthMM);
  static std::unique_ptr<wz_lens_profile_geometry> Make(const wz_negative_resolution_info& resolution,
                                                        const wz_lens_profile_info& info,
                                                        const wz_lens_profile_common& common, const dng_int_rect& area,
                                                        real64 focalLengthMM);
  // The model in pixels: focal lengths, centre column and row.
  wz_lens_profile_common AsPixelModel() const;
};
