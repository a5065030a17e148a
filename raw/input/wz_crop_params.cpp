/*
 * Turns a tilted crop rectangle into matrices and tests whether a crop stays inside the image.
 * UnitCropMatrix holds the geometry, and CropMatrix puts a pixel-to-unit step in front of it.
 * wz_crop_covered works the other way, from crop to image, so it needs a matrix of the opposite
 * direction. The matrix methods divide by the crop's sides and count on a crop that satisfies
 * IsValid.
 */
#include "raw/input/wz_crop_params.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

void wz_crop_params::ClearSize() {
  fWidth = 0.0;
  fHeight = 0.0;
  fUnit = 0;
}

bool wz_crop_params::IsValid() const {
  for (double x : {fTop, fLeft, fBottom, fRight, fAngle}) {
    if (!std::isfinite(x)) return false;
  }
  // The strict comparisons of opposite edges keep height and width above zero for the divisions
  // elsewhere.
  return fTop >= 0.0 && fLeft >= 0.0 && fBottom <= 1.0 && fRight <= 1.0 && fTop < fBottom && fLeft < fRight &&
         std::fabs(fAngle) <= kMaxAngle && (fConstrainToWarp == 0 || fConstrainToWarp == 1);
}

double wz_crop_params::SideRatio(double aspectRatio) const {
  // Written as a negated test so that a NaN ratio also gives 0.
  if (!IsValid() || !(aspectRatio > 0.0)) return 0.0;
  return (fRight - fLeft) * aspectRatio / (fBottom - fTop);
}

dng_matrix_3by3 wz_crop_params::UnitCropMatrix(double aspectRatio) const {
  // Work where the image is square-pixelled and one unit high: x = h * A,
  // y = v. The crop's own axes there are turned by the angle, clockwise on
  // screen since v grows downwards.
  const double a = aspectRatio;
  const double theta = fAngle * std::numbers::pi / 180.0;
  const double c = std::cos(theta), s = std::sin(theta);
  const double cy = 0.5 * (fTop + fBottom), cx = 0.5 * (fLeft + fRight) * a;
  const double height = fBottom - fTop, width = (fRight - fLeft) * a;
  // Each row subtracts the centre, turns by the angle, divides by the side and adds 0.5, so the
  // centre lands on 0.5. Untilted, with fTop 0.25 and fBottom 0.75, the first row is 2, 0, -0.5: v
  // = 0.25 gives 0 and v = 0.75 gives 1.
  return dng_matrix_3by3(c / height, -a * s / height, (s * cx - c * cy) / height + 0.5,  //
                         s / width, a * c / width, -(c * cx + s * cy) / width + 0.5,     //
                         0.0, 0.0, 1.0);
}

dng_matrix_3by3 wz_crop_params::CropMatrix(double pixelAspect, const dng_int_rect& area) const {
  const double rows = area.Height(), cols = area.Width();
  if (rows <= 0.0 || cols <= 0.0) return dng_matrix_3by3();
  const dng_matrix_3by3 toUnit(1.0 / rows, 0.0, -area.t / rows, 0.0, 1.0 / cols, -area.l / cols, 0.0, 0.0, 1.0);
  // The right-hand matrix acts first: pixels to 0..1, then to crop coordinates.
  return dng_matrix_3by3(dng_matrix_multiply(UnitCropMatrix(cols * pixelAspect / rows), toUnit));
}

bool wz_crop_params::operator==(const wz_crop_params& o) const {
  return fTop == o.fTop && fLeft == o.fLeft && fBottom == o.fBottom && fRight == o.fRight && fAngle == o.fAngle &&
         fHasCrop == o.fHasCrop && fConstrainToWarp == o.fConstrainToWarp && fWidth == o.fWidth &&
         fHeight == o.fHeight && fUnit == o.fUnit;
}

bool wz_crop_covered(const wz_crop_warp* warp, const dng_matrix_3by3& cropToImage, const dng_int_point& size) {
  constexpr double kSlack = 0.000001;
  constexpr int kPerEdge = 32;
  // With 100 rows the test runs from 0.01 to 0.99; with one or two rows an inset would leave
  // little or nothing between the edges.
  const double insetV = size.v > 2 ? 1.0 / size.v : 0.0;
  const double insetH = size.h > 2 ? 1.0 / size.h : 0.0;
  const double v0 = insetV, v1 = 1.0 - insetV, h0 = insetH, h1 = 1.0 - insetH;
  auto inside = [](const dng_point_real64& p) {
    return p.v >= -kSlack && p.v <= 1.0 + kSlack && p.h >= -kSlack && p.h <= 1.0 + kSlack;
  };
  for (int edge = 0; edge < 4; ++edge) {
    for (int k = 0; k < kPerEdge; ++k) {
      // f stops at 31/32, so each corner is tested once, as the start of the next edge.
      const double f = double(k) / kPerEdge;
      dng_point_real64 p;
      switch (edge) {
        case 0: p = {v0, h0 + f * (h1 - h0)}; break;   // top, left to right
        case 1: p = {v0 + f * (v1 - v0), h1}; break;   // right, downwards
        case 2: p = {v1, h1 - f * (h1 - h0)}; break;   // bottom, right to left
        default: p = {v1 - f * (v1 - v0), h0}; break;  // left, upwards
      }
      const dng_matrix& m = cropToImage;
      const double w = m[2][0] * p.v + m[2][1] * p.h + m[2][2];
      // Refuses a zero or NaN divisor before the perspective division.
      if (!(std::fabs(w) > 0.0)) return false;
      const dng_point_real64 image((m[0][0] * p.v + m[0][1] * p.h + m[0][2]) / w,
                                   (m[1][0] * p.v + m[1][1] * p.h + m[1][2]) / w);
      if (!inside(image)) return false;
      if (warp && !inside(warp->DstToSrc(image))) return false;
    }
  }
  return true;
}
