// The crop of a development: a rectangle in image-normalised coordinates
// (0..1 down and across), turned by an angle about its centre, and the
// size the cropped image is to be output at.
#pragma once

#include <cstdint>

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rect.h"

// A geometric warp seen from the destination: where a destination position
// (image-normalised, v then h) takes its pixels from. Named apart from the
// stages' full warp transform, which is another class.
class wz_crop_warp {
 public:
  virtual ~wz_crop_warp() = default;
  virtual dng_point_real64 DstToSrc(const dng_point_real64& dst) const = 0;
};

class wz_crop_params {
 public:
  static constexpr double kMaxAngle = 45.0;

  double fTop = 0.0, fLeft = 0.0, fBottom = 1.0, fRight = 1.0;
  double fAngle = 0.0;  // degrees; positive turns the crop clockwise on screen
  bool fHasCrop = false;
  int32_t fConstrainToWarp = 0;  // the size-constraint mode, 0 or 1
  // Output size; 0 when none is asked for. The unit: 0 pixels, 1 inches, 2 cm.
  double fWidth = 0.0, fHeight = 0.0;
  int32_t fUnit = 0;

  void Reset() { *this = wz_crop_params(); }
  void ClearSize();

  // Edges within 0..1 in order, a non-empty rectangle, the angle within
  // -45..45 and a known constraint mode; every number finite.
  bool IsValid() const;

  // The crop's width over its height, in an image whose width is
  // `aspectRatio` times its height; 0 for an invalid crop.
  double SideRatio(double aspectRatio) const;

  // A matrix on (v, h, 1) taking image-normalised positions to crop
  // coordinates: 0..1 across the turned crop rectangle. `aspectRatio` is
  // the image's width over its height.
  dng_matrix_3by3 UnitCropMatrix(double aspectRatio) const;
  // The same for pixel positions of `area` (the image at the pipe's level),
  // whose pixels are `pixelAspect` times as wide as they are high.
  dng_matrix_3by3 CropMatrix(double pixelAspect, const dng_int_rect& area) const;

  bool operator==(const wz_crop_params& other) const;
  bool operator!=(const wz_crop_params& other) const { return !(*this == other); }
};

// Whether a crop lies within the image: 128 points along the edges of the
// unit square (inset by 1 / size on an axis of more than 2 pixels) go
// through `cropToImage` into [-1e-6, 1 + 1e-6] on both axes, and so do their
// warp sources when a warp is given. `size` is the crop's (rows, columns).
bool wz_crop_covered(const wz_crop_warp* warp, const dng_matrix_3by3& cropToImage, const dng_int_point& size);
