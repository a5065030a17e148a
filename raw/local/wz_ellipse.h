// The shape library's ellipse: centre, radii and a tilt (correlation) in
// (-1, 1) that leans it inside its bounding box centre +- radius, as the
// implicit form
//   A dv^2 + B dv dh + C dh^2 = 1,  dv = v - centre v, dh = h - centre h,
// with A = 1 / ((1 - b^2) rv^2), B = 2 b / ((b^2 - 1) rh rv) and
// C = 1 / ((1 - b^2) rh^2). As a shape it renders in single precision;
// geometric corrections map it through the warp interface, which knows it as
// a wz_warp_ellipse.
#pragma once

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_point.h"
#include "raw/local/wz_shape.h"
#include "raw/stages/wz_warp_transform.h"

// The implicit form, with the offsets that take a pixel index to its
// centre's distance from the ellipse's centre (0.5 - centre).
struct wz_ellipse_implicit {
  real64 fA = 0.0, fB = 0.0, fC = 0.0;
  real64 fOffsetV = 0.0, fOffsetH = 0.0;
};

// The same form in single precision, as the shape renders with it.
struct wz_ellipse_mask_coefficients {
  real32 fA = 0.0f, fB = 0.0f, fC = 0.0f;
  real32 fOffsetV = 0.0f, fOffsetH = 0.0f;
};

// The ellipse record of red-eye areas: x and y the centre's column and row,
// width and height the radii along columns and rows, alpha the tilt.
struct wz_redeye_ellipse {
  real64 x = 0.0, y = 0.0, width = 0.0, height = 0.0, alpha = 0.0;
};

class wz_ellipse : public wz_shape {
 public:
  wz_ellipse() = default;
  wz_ellipse(real64 centerV, real64 centerH, real64 radiusV, real64 radiusH, real64 tilt)
      : fCenterV(centerV), fCenterH(centerH), fRadiusV(radiusV), fRadiusH(radiusH), fTilt(tilt) {}
  explicit wz_ellipse(const wz_warp_ellipse& e) : wz_ellipse(e.fCenterV, e.fCenterH, e.fRadiusV, e.fRadiusH, e.fTilt) {}
  explicit wz_ellipse(const wz_redeye_ellipse& e) : wz_ellipse(e.y, e.x, e.height, e.width, e.alpha) {}
  wz_ellipse(const wz_ellipse&) = default;
  wz_ellipse& operator=(const wz_ellipse&) = default;

  real64 CenterV() const { return fCenterV; }
  real64 CenterH() const { return fCenterH; }
  real64 RadiusV() const { return fRadiusV; }
  real64 RadiusH() const { return fRadiusH; }
  real64 Tilt() const { return fTilt; }

  // Positive radii and a tilt of magnitude below 1.
  bool IsValid() const;
  wz_warp_ellipse AsWarpEllipse() const;
  wz_redeye_ellipse ToRedEyeEllipse() const { return {fCenterH, fCenterV, fRadiusH, fRadiusV, fTilt}; }
  // A matrix-math error for an ellipse that is not valid.
  wz_ellipse_implicit Implicit() const;
  wz_ellipse_mask_coefficients MaskCoefficients() const;

  // Places an ellipse given in fractions of a pixel rectangle: the centre
  // at (top + v H, left + h W); the radius a fraction of the width when
  // aspect (final width over height) is at least 1, of the height otherwise,
  // the other radius following the aspect. Untilted.
  void SetFromNormalized(const dng_point_real64& center, real64 radius, const dng_int_rect& rect, real64 aspect);

  // The image under an affine map acting on (v, h, 1) (rows 0 and 1 of the
  // matrix). A matrix-math error for a tilt of magnitude 1 or more, a
  // singular matrix or an image that is no ellipse; an ellipse without
  // positive radii keeps them and only moves its centre.
  wz_ellipse Transformed(const dng_matrix& m) const;
  // The same for valid ellipses and finite affine 3 x 3 matrices only: a
  // matrix-math error for anything else.
  wz_ellipse Map(const dng_matrix& m) const;
  // Through a geometric correction: the ellipse bounding the mapped one.
  wz_ellipse Map(const wz_warp_transform& transform, bool forward) const;

  // The box centre +- radius, whatever the tilt.
  dng_real_rect Bounds() const override;
  // Inside is q < 1 at the pixel's centre: a centre on the outline is out.
  void RenderMaskBinary8(uint8* dst, int32 top, int32 left, uint32 rows, uint32 cols, int32 rowStep) const override;
  // The weight (1 - q^3)^3 x opacity: the opacity at the centre, 0 on the
  // outline.
  void RetouchClone32(const real32* src, int32 srcRowStep, int32 srcPlaneStep, real32* dst, int32 dstRowStep,
                      int32 dstPlaneStep, uint32 planes, int32 top, int32 left, uint32 rows, uint32 cols,
                      real32 opacity) const override;

 private:
  real64 fCenterV = 0.0, fCenterH = 0.0;
  real64 fRadiusV = 0.0, fRadiusH = 0.0;
  real64 fTilt = 0.0;
};
