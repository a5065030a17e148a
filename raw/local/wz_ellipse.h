// The shape library's ellipse: centre, radii and a tilt in (-1, 1) that
// shears it along its diagonals, as the implicit form
//   A dv^2 + B dv dh + C dh^2 = 1,  dv = v - centre v, dh = h - centre h,
// with A = 1 / ((1 - b^2) rv^2), B = 2 b / ((b^2 - 1) rh rv) and
// C = 1 / ((1 - b^2) rh^2). Geometric corrections map it through the warp
// interface, which knows it as a wz_warp_ellipse.
#pragma once

#include "dng/foundation/dng_matrix.h"
#include "raw/stages/wz_warp_transform.h"

// The implicit form, with the offsets that take a pixel index to its
// centre's distance from the ellipse's centre (0.5 - centre).
struct wz_ellipse_implicit {
  real64 fA = 0.0, fB = 0.0, fC = 0.0;
  real64 fOffsetV = 0.0, fOffsetH = 0.0;
};

class wz_ellipse {
 public:
  wz_ellipse() = default;
  wz_ellipse(real64 centerV, real64 centerH, real64 radiusV, real64 radiusH, real64 tilt)
      : fCenterV(centerV), fCenterH(centerH), fRadiusV(radiusV), fRadiusH(radiusH), fTilt(tilt) {}
  explicit wz_ellipse(const wz_warp_ellipse& e) : wz_ellipse(e.fCenterV, e.fCenterH, e.fRadiusV, e.fRadiusH, e.fTilt) {}

  real64 CenterV() const { return fCenterV; }
  real64 CenterH() const { return fCenterH; }
  real64 RadiusV() const { return fRadiusV; }
  real64 RadiusH() const { return fRadiusH; }
  real64 Tilt() const { return fTilt; }

  // Positive radii and a tilt of magnitude below 1.
  bool IsValid() const;
  wz_warp_ellipse AsWarpEllipse() const;
  // A matrix-math error for an ellipse that is not valid.
  wz_ellipse_implicit Implicit() const;

  // The ellipse an affine 3 x 3 matrix (acting on (v, h, 1)) makes of this
  // one, exactly. A matrix-math error when this ellipse is not valid, or the
  // matrix singular, not affine or not finite.
  wz_ellipse Map(const dng_matrix& m) const;
  // Through a geometric correction: the ellipse bounding the mapped one.
  wz_ellipse Map(const wz_warp_transform& transform, bool forward) const;

 private:
  real64 fCenterV = 0.0, fCenterH = 0.0;
  real64 fRadiusV = 0.0, fRadiusH = 0.0;
  real64 fTilt = 0.0;
};
