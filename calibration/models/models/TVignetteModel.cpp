/*
 * Holds the operations of the polynomial vignette model: checks, comparison and the move into an
 * image's frame. Rescale changes the centre and focal lengths in place, so calling it twice
 * compounds, but it leaves the polynomial alone and derives the inverse coefficients from it
 * afresh. IsValid, and with it IsUsable and IsIdentity, expects the centre as fractions and
 * belongs before Rescale.
 */
#include "calibration/models/models/TVignetteModel.h"

#include <cfloat>
#include <cmath>

bool TVignetteModel::IsUsable() const { return IsValid() && fFocalX > FLT_EPSILON && fFocalY > FLT_EPSILON; }

TVignetteModel* TVignetteModel::Clone() const { return new TVignetteModel(*this); }

bool TVignetteModel::IsEqual(const TVignetteModel& other) const {
  // The single-precision fields are differenced in single precision but held
  // to the double-precision epsilon.
  auto close_f = [](float a, float b) { return std::fabs(a - b) <= DBL_EPSILON; };
  auto close_d = [](double a, double b) { return std::fabs(a - b) <= DBL_EPSILON; };
  return close_f(fCenterX, other.fCenterX) && close_f(fCenterY, other.fCenterY) && close_f(fFocalX, other.fFocalX) &&
         close_f(fFocalY, other.fFocalY) && close_d(fParam1, other.fParam1) && close_d(fParam2, other.fParam2) &&
         close_d(fParam3, other.fParam3) && close_d(fGamma, other.fGamma) &&
         std::fabs(fResidualMean - other.fResidualMean) <= FLT_EPSILON;
}

void TVignetteModel::SwapXY() {
  float t = fCenterX;
  fCenterX = fCenterY;
  fCenterY = t;
  t = fFocalX;
  fFocalX = fFocalY;
  fFocalY = t;
}

void TVignetteModel::Rescale(float sx, float sy, float focal, bool keepModelFocal) {
  const double a1 = fParam1, a2 = fParam2, a3 = fParam3;
  // Leading terms of the power series of 1 / V(d).
  fInverse1 = -a1;
  // With a1 = -0.2, a2 = 0.1 and a3 = 0 the three inverse coefficients are 0.2, -0.06 and -0.032.
  fInverse2 = -(a2 - a1 * a1);
  fInverse3 = -((a3 - 2 * a1 * a2) + a1 * a1 * a1);

  // Taken while the centre is still a fraction; after the scaling below, 1 - fCenterX would no
  // longer be the other side.
  const double mx = fCenterX >= 1.0f - fCenterX ? fCenterX : 1.0f - fCenterX;
  const double my = fCenterY >= 1.0f - fCenterY ? fCenterY : 1.0f - fCenterY;
  const double ax = sx * mx, ay = sy * my;
  fCenterX = fCenterX * sx;
  fCenterY = fCenterY * sy;
  if (focal > FLT_EPSILON) {
    if (fFocalX <= FLT_EPSILON || fFocalY <= FLT_EPSILON) {
      fFocalX = fFocalY = focal;
    } else if (!keepModelFocal) {
      // Reads the old fFocalX for the ratio, so it has to precede the next assignment.
      fFocalY = focal * fFocalY / fFocalX;
      fFocalX = focal;
    }
  }
  const float m = sx >= sy ? sx : sy;
  fFocalX = fFocalX * m;
  fFocalY = fFocalY * m;
  // For a centred model with focal lengths of 1 on a 3000 by 2000 target: 0.5^2 + 0.3333^2, about
  // 0.361.
  fCornerRadius2 = (ax / fFocalX) * (ax / fFocalX) + (ay / fFocalY) * (ay / fFocalY);
}

bool TVignetteModel::IsValid() const {
  return fCenterX >= 0.0f && fCenterX <= 1.0f && fCenterY >= 0.0f && fCenterY <= 1.0f && fFocalX >= 0.0f &&
         fFocalY >= 0.0f && fGamma > FLT_EPSILON;
}

bool TVignetteModel::IsIdentity() const {
  // A model already rescaled to pixels fails IsValid through its centre and would count as an
  // identity here.
  if (!IsValid()) return true;
  return std::fabs(fAdjust0) <= FLT_EPSILON && std::fabs(fParam1) <= FLT_EPSILON && std::fabs(fParam2) <= FLT_EPSILON &&
         std::fabs(fParam3) <= FLT_EPSILON;
}

// On a valid model, an adjust0 beyond the epsilon is enough for IsIdentity to answer false, even
// with a zero polynomial; adjust1 has no influence there.
void TVignetteModel::SetAdjustment(float adjust0, float adjust1) {
  fAdjust0 = adjust0;
  fAdjust1 = adjust1;
}
