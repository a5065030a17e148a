// The natural cubic spline through control points, in slope form.
#pragma once

#include <vector>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_types.h"

class dng_spline_solver : public dng_1d_function {
 public:
  dng_spline_solver() = default;

  void Clear();
  // Points come with strictly increasing x, at least two before Solve.
  void AddPoint(real64 x, real64 y);
  uint32 PointCount() const { return static_cast<uint32>(X.size()); }

  virtual void Solve();

  bool IsIdentity() const override;
  // The end values outside the control points; no extrapolation.
  real64 Evaluate(real64 x) const override;

 protected:
  std::vector<real64> X;
  std::vector<real64> Y;
  std::vector<real64> S;
};
