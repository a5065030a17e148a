// A real function on the unit interval with an inverse: the interface of
// every curve in the DNG library.
#pragma once

#include "dng/foundation/dng_types.h"

class dng_1d_function {
 public:
  virtual ~dng_1d_function() = default;

  virtual bool IsIdentity() const { return false; }
  virtual real64 Evaluate(real64 x) const = 0;
  // A secant search on 0..1 that assumes a monotonic function; forms with a
  // closed inverse replace it.
  virtual real64 EvaluateInverse(real64 y) const;
};

class dng_1d_identity : public dng_1d_function {
 public:
  bool IsIdentity() const override { return true; }
  real64 Evaluate(real64 x) const override { return x; }
  real64 EvaluateInverse(real64 y) const override { return y; }

  // The process-wide instance.
  static const dng_1d_function& Get();
};

// second (first (x)), the inner result pinned to 0..1. Neither function is
// owned; both must outlive the composition.
class dng_1d_concatenate : public dng_1d_function {
 public:
  dng_1d_concatenate(const dng_1d_function& first, const dng_1d_function& second)
      : fFunction1(first), fFunction2(second) {}

  bool IsIdentity() const override;
  real64 Evaluate(real64 x) const override;
  real64 EvaluateInverse(real64 y) const override;

 private:
  const dng_1d_function& fFunction1;
  const dng_1d_function& fFunction2;
};

// The inverse of a function that outlives it.
class dng_1d_inverse : public dng_1d_function {
 public:
  explicit dng_1d_inverse(const dng_1d_function& f) : fFunction(f) {}

  bool IsIdentity() const override { return fFunction.IsIdentity(); }
  real64 Evaluate(real64 x) const override { return fFunction.EvaluateInverse(x); }
  real64 EvaluateInverse(real64 y) const override { return fFunction.Evaluate(y); }

 private:
  const dng_1d_function& fFunction;
};
