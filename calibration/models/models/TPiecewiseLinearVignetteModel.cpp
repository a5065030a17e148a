/*
 * Copies, compares and checks vignette curves held as one flat list in which radius and value
 * alternate. The comparison does not validate, so two empty curves with matching fields are equal
 * although neither is valid.
 */
#include "calibration/models/models/TPiecewiseLinearVignetteModel.h"

#include <cfloat>
#include <cmath>

TPiecewiseLinearVignetteModel* TPiecewiseLinearVignetteModel::Clone() const {
  return new TPiecewiseLinearVignetteModel(*this);
}

bool TPiecewiseLinearVignetteModel::IsEqual(const TPiecewiseLinearVignetteModel& other) const {
  // Must come first, since the loop below indexes both lists by this model's size.
  if (fPoints.size() != other.fPoints.size()) return false;
  auto close_f = [](float a, float b) { return std::fabs(a - b) <= DBL_EPSILON; };
  if (!close_f(fCenterX, other.fCenterX) || !close_f(fCenterY, other.fCenterY) || !close_f(fFocalX, other.fFocalX) ||
      !close_f(fFocalY, other.fFocalY))
    return false;
  if (!(std::fabs(fResidualMean - other.fResidualMean) <= FLT_EPSILON)) return false;
  for (std::size_t i = 0; i < fPoints.size(); ++i)
    if (!(std::fabs(fPoints[i] - other.fPoints[i]) <= DBL_EPSILON)) return false;
  return true;
}

bool TPiecewiseLinearVignetteModel::IsValid() const {
  if (!(fCenterX >= 0.0f && fCenterX <= 1.0f && fCenterY >= 0.0f && fCenterY <= 1.0f && fFocalX >= 0.0f &&
        fFocalY >= 0.0f))
    return false;
  // Rules out an unpaired entry before the loop reads fPoints[i + 1].
  if (fPoints.size() % 2 != 0 || fPoints.size() < 4) return false;
  for (std::size_t i = 0; i < fPoints.size(); i += 2) {
    const double radius = fPoints[i], value = fPoints[i + 1];
    if (!(radius >= 0.0) || !(value >= 0.0 && value <= 1.0)) return false;
    // Compares with the previous pair: (0, 1), (0.5, 0.9), (1, 0.7) passes, while a repeated
    // radius of 0.5 or a value rising to 0.95 fails.
    if (i >= 2 && !(radius > fPoints[i - 2] && value <= fPoints[i - 1])) return false;
  }
  return true;
}
