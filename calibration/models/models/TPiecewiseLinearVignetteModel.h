#pragma once
// Vignette model as (radius, relative illumination) points joined by lines.

#include <vector>

class TPiecewiseLinearVignetteModel {
 public:
  TPiecewiseLinearVignetteModel() = default;
  virtual ~TPiecewiseLinearVignetteModel() = default;

  // Never usable on its own: it only accompanies a polynomial model.
  virtual bool IsUsable() const { return false; }
  virtual TPiecewiseLinearVignetteModel* Clone() const;
  virtual bool IsEqual(const TPiecewiseLinearVignetteModel& other) const;

  // At least two points, radii >= 0 strictly increasing, values in [0, 1]
  // never increasing.
  bool IsValid() const;

  float fCenterX = 0.5f;
  float fCenterY = 0.5f;
  float fFocalX = 1.0f;
  float fFocalY = 1.0f;
  std::vector<double> fPoints;  // radius, value, radius, value, ...
  float fResidualMean = 0.0f;
};
