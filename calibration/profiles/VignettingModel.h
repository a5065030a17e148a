#pragma once

// Vignetting as a function V(x) of the squared normalised radius x = r^2
// (r = 1 is the edge of the fitted range). The solvers pack the free
// parameters of several models one after another into one float array;
// each model reads or writes its own share through a cursor that it moves
// past that share.

#include <cstdint>
#include <memory>
#include <vector>

#include "calibration/profiles/VignettingLookupTable.h"

namespace Vignetting {

// The fit's debug trace. It is disabled in this program: the text is
// formatted by callers only when they have to.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

class VignetteModel {
 public:
  virtual std::unique_ptr<VignetteModel> Clone() const = 0;
  virtual ~VignetteModel() = default;
  // Neutral parameters.
  virtual void Reset() {}
  virtual float Evaluate(float x) const = 0;
  // True when V does not increase on [0, 1].
  virtual bool IsDecreasing() const = 0;
  // Largest non-negative slope of V over the fitted range.
  virtual float MaxSlope() const = 0;
  virtual void Print() const {}
  // Number of free parameters.
  virtual uint32_t Count() const { return 0; }
  // Writes Count() floats at the cursor and advances it.
  virtual void GetParams(float*& /*cursor*/) const {}
  // Reads Count() floats from the cursor and advances it.
  virtual void SetParams(const float*& /*cursor*/) {}
  // Writes dV/dp_k at x for every free parameter; the cursor stays.
  virtual void Basis(float /*x*/, float* /*cursor*/) const {}

 protected:
  VignetteModel() = default;
  VignetteModel(const VignetteModel&) = default;
  VignetteModel& operator=(const VignetteModel&) = default;
};

// V(x) = c0 + c1 x + ... + cn x^n. c0 is fixed (1 after Reset); c1..cn
// are the free parameters.
class PolynomialVignette : public VignetteModel {
 public:
  explicit PolynomialVignette(uint32_t n = 3);
  PolynomialVignette(const PolynomialVignette&) = default;
  PolynomialVignette& operator=(const PolynomialVignette&) = default;

  std::unique_ptr<VignetteModel> Clone() const override;
  // c0 = 1; c1, c2, c3 = 0 where present. Higher terms are kept.
  void Reset() override;
  float Evaluate(float x) const override;
  // dV/dx <= 0 at x = 0, at x = 1 and at the interior extremum of dV/dx
  // (c1..c3 only).
  bool IsDecreasing() const override;
  // Largest dV/dr over r in [0, 1], never below 0 (c1..c3 only).
  float MaxSlope() const override;
  void Print() const override;
  uint32_t Count() const override;
  void GetParams(float*& cursor) const override;
  void SetParams(const float*& cursor) override;
  void Basis(float x, float* cursor) const override;

  const std::vector<float>& Coefficients() const { return fCoefficients; }
  std::vector<float>& Coefficients() { return fCoefficients; }
  // 0 for an index past the array.
  float Coefficient(uint32_t k) const { return k < fCoefficients.size() ? fCoefficients[k] : 0.0f; }

 private:
  std::vector<float> fCoefficients;
};

// V tabulated at 1024 points over [0, 1]; no free parameters.
class LookupVignette : public VignetteModel {
 public:
  LookupVignette() = default;
  explicit LookupVignette(const VignetteModel& source);
  LookupVignette(const LookupVignette&) = default;
  LookupVignette& operator=(const LookupVignette&) = default;

  std::unique_ptr<VignetteModel> Clone() const override;
  float Evaluate(float x) const override;
  bool IsDecreasing() const override;
  // Largest slope of the whole table (may be negative); 0 when empty.
  float MaxSlope() const override;

  const LookupTable& Table() const { return fTable; }
  LookupTable& Table() { return fTable; }

  static constexpr uint32_t kEntries = 1024;

 private:
  LookupTable fTable;
};

template <typename Result, typename Argument>
class Functor1to1 {
 public:
  virtual ~Functor1to1() = default;
  virtual Result operator()(Argument x) const = 0;
};

// Reads a vignette model as a plain function; the model must outlive it.
class VignetteFunctor : public Functor1to1<float, float> {
 public:
  explicit VignetteFunctor(const VignetteModel& model) : fModel(model) {}
  float operator()(float x) const override { return fModel.Evaluate(x); }

 private:
  const VignetteModel& fModel;
};

}  // namespace Vignetting
