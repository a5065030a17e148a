#pragma once

// Camera response curves of the vignetting fit: the curve f that maps the
// product vignette x exposure x radiance to the measured brightness. Linear
// data use the identity; otherwise a mean curve plus a weighted sum of
// fixed basis curves is fitted. Parameters travel through cursors, as with
// the vignette models.

#include <cstdint>
#include <memory>
#include <vector>

#include "calibration/models/models/dense_matrix.h"
#include "calibration/profiles/VignettingLookupTable.h"

namespace Vignetting {

class ResponseCurve {
 public:
  virtual std::unique_ptr<ResponseCurve> Clone() const = 0;
  virtual ~ResponseCurve() = default;
  virtual float Evaluate(float u) const = 0;
  virtual float Inverse(float v) = 0;
  virtual float Derivative(float u) const = 0;
  virtual bool IsIncreasing() const = 0;
  virtual float MinSlope() const = 0;
  virtual void Print() const {}
  // Neutral parameters.
  virtual void Reset() {}
  virtual uint32_t Count() const { return 0; }
  virtual void GetParams(float*& /*cursor*/) const {}
  virtual void SetParams(const float*& /*cursor*/) {}
  // Rows of the prior on the parameters.
  virtual uint32_t RegularizationCount() const { return 0; }
  virtual void RegularizationResiduals(float*& /*cursor*/) const {}
  // Derivatives of the prior rows; the matrix must be at least
  // RegularizationCount() x RegularizationCount().
  virtual void RegularizationJacobian(kelbo_pmt::dense_matrix_f& /*matrix*/) const {}
  // df/dtheta_k at u for every parameter; the cursor stays.
  virtual void ParamDerivatives(float /*u*/, float* /*cursor*/) const {}

 protected:
  ResponseCurve() = default;
  ResponseCurve(const ResponseCurve&) = default;
  ResponseCurve& operator=(const ResponseCurve&) = default;
};

class IdentityResponse : public ResponseCurve {
 public:
  std::unique_ptr<ResponseCurve> Clone() const override;
  float Evaluate(float u) const override { return u; }
  float Inverse(float v) override { return v; }
  float Derivative(float) const override { return 1.0f; }
  bool IsIncreasing() const override { return true; }
  float MinSlope() const override { return 1.0f; }
};

// A response read from a table over [0, 1]; its inverse table is built on
// first use after every change.
class LookupResponse : public ResponseCurve {
 public:
  LookupResponse() = default;
  explicit LookupResponse(const LookupTable& curve);
  LookupResponse(const LookupResponse& other);
  LookupResponse& operator=(const LookupResponse&) = delete;

  std::unique_ptr<ResponseCurve> Clone() const override;
  // Values of a missing curve are 0, its slopes 0.
  float Evaluate(float u) const override;
  float Inverse(float v) override;
  float Derivative(float u) const override;
  bool IsIncreasing() const override;
  // Smallest slope over [lo + 1/255, hi]: the darkest codes are noise.
  float MinSlope() const override;

  // Readies the inverse of the curve (the kInverseEntries-entry table
  // LookupTable::BuildInverse would fill, read without filling it) and
  // clears the stale flag.
  void BuildInverse();
  const LookupTable* Curve() const { return fCurve.get(); }
  // For changing the curve in place; callers then MarkStale.
  LookupTable* MutableCurve() {
    fCurveEdited = true;
    return fCurve.get();
  }
  void MarkStale() { fStale = true; }
  bool IsStale() const { return fStale; }
  // Times the inverse table was built (for tests of its caching).
  uint32_t InverseBuilds() const { return fInverseBuilds; }

  static constexpr uint32_t kInverseEntries = 65536;

 protected:
  std::unique_ptr<LookupTable> fCurve;
  // The inverse read through the curve; valid while fStale is false.
  LookupInverse fInverse;
  bool fStale = true;
  uint32_t fInverseBuilds = 0;
  // Whether the curve may have been changed through MutableCurve since it
  // was last made.
  bool fCurveEdited = false;
};

// f = f0 + sum theta_i h_i over the fixed mean curve f0 and the first k of
// the fixed basis curves h_i (k at most 25).
class LinearBasisResponse : public LookupResponse {
 public:
  explicit LinearBasisResponse(uint32_t k = 5);
  LinearBasisResponse(const LinearBasisResponse& other);

  std::unique_ptr<ResponseCurve> Clone() const override;
  void Print() const override;
  void Reset() override;
  uint32_t Count() const override { return uint32_t(fCoefficients.size()); }
  void GetParams(float*& cursor) const override;
  void SetParams(const float*& cursor) override;
  // Rows P theta over the first five coefficients (missing ones as 0).
  uint32_t RegularizationCount() const override { return Count(); }
  void RegularizationResiduals(float*& cursor) const override;
  void RegularizationJacobian(kelbo_pmt::dense_matrix_f& matrix) const override;
  void ParamDerivatives(float u, float* cursor) const override;

  // Recomputes the curve table from the coefficients.
  void Rebuild();
  const std::vector<float>& Coefficients() const { return fCoefficients; }

  static constexpr uint32_t kMaxCoefficients = 25;

 private:
  void BuildBasis();

  std::vector<LookupTable> fBasis;
  std::vector<float> fCoefficients;
};

}  // namespace Vignetting
