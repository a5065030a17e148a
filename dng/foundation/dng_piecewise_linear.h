// A function through given points, linear between them and constant beyond
// the first and the last.
#pragma once

#include <vector>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_types.h"

class dng_stream;

class dng_piecewise_linear : public dng_1d_function {
 public:
  dng_piecewise_linear() = default;

  // Points are added with ascending x.
  void Add(real64 x, real64 y);
  void Clear();
  bool IsValid() const { return X.size() >= 2 && X.size() == Y.size(); }

  bool IsIdentity() const override;
  real64 Evaluate(real64 x) const override;

  bool operator==(const dng_piecewise_linear& other) const { return X == other.X && Y == other.Y; }
  bool operator!=(const dng_piecewise_linear& other) const { return !(*this == other); }

  // The type tag, then each point's x and y when valid.
  void PutFingerprintData(dng_stream& stream) const;

  std::vector<real64> X;
  std::vector<real64> Y;
};
