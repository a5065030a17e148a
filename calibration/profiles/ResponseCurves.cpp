#include "calibration/profiles/ResponseCurves.h"

#include <algorithm>
#include <cstring>

#include "calibration/profiles/ResponseBasisData.h"
#include "calibration/profiles/VignettingModel.h"

namespace Vignetting {

std::unique_ptr<ResponseCurve> IdentityResponse::Clone() const { return std::make_unique<IdentityResponse>(); }

// ---- LookupResponse ----------------------------------------------------------

LookupResponse::LookupResponse(const LookupTable& curve) : fCurve(std::make_unique<LookupTable>(curve)) {}

LookupResponse::LookupResponse(const LookupResponse& other)
    : ResponseCurve(other), fCurve(other.fCurve ? std::make_unique<LookupTable>(*other.fCurve) : nullptr) {}

std::unique_ptr<ResponseCurve> LookupResponse::Clone() const { return std::make_unique<LookupResponse>(*this); }

float LookupResponse::Evaluate(float u) const { return fCurve ? fCurve->Evaluate(u) : 0.0f; }

void LookupResponse::BuildInverse() {
  fInverse = fCurve && !fCurve->values.empty() ? LookupInverse(*fCurve, kInverseEntries) : LookupInverse();
  fStale = false;
  ++fInverseBuilds;
}

float LookupResponse::Inverse(float v) {
  if (fStale) BuildInverse();
  return fInverse.Evaluate(v);
}

float LookupResponse::Derivative(float u) const { return fCurve ? fCurve->Derivative(u) : 0.0f; }

bool LookupResponse::IsIncreasing() const { return fCurve && fCurve->Direction() == 1; }

float LookupResponse::MinSlope() const {
  if (!fCurve) return 0.0f;
  return fCurve->MinSlope(fCurve->lo + 1.0f / 255.0f, fCurve->hi);
}

// ---- LinearBasisResponse -------------------------------------------------------

LinearBasisResponse::LinearBasisResponse(uint32_t k) : fCoefficients(std::min(k, kMaxCoefficients), 0.0f) {
  BuildBasis();
}

LinearBasisResponse::LinearBasisResponse(const LinearBasisResponse& other)
    : LookupResponse(), fCoefficients(other.fCoefficients) {
  BuildBasis();
  Rebuild();
}

void LinearBasisResponse::BuildBasis() {
  using namespace ResponseBasis;
  fBasis.assign(fCoefficients.size(), LookupTable());
  for (size_t i = 0; i < fBasis.size(); ++i) {
    const float* h = kBasisCurves + i * kSamples;
    fBasis[i].SetSamples(std::vector<float>(h, h + kSamples), kLow, kHigh);
  }
}

std::unique_ptr<ResponseCurve> LinearBasisResponse::Clone() const {
  return std::make_unique<LinearBasisResponse>(*this);
}

void LinearBasisResponse::Rebuild() {
  using namespace ResponseBasis;
  fStale = true;
  // Every step of the fit sets the coefficients: the table is refilled
  // where it stands.
  if (!fCurve) fCurve = std::make_unique<LookupTable>();
  std::vector<float>& samples = fCurve->values;
  samples.assign(kMeanCurve, kMeanCurve + kSamples);
  for (size_t i = 0; i < fCoefficients.size(); ++i) {
    const float theta = fCoefficients[i];
    const float* h = kBasisCurves + i * kSamples;
    for (int j = 0; j < kSamples; ++j) samples[j] += theta * h[j];
  }
  fCurve->lo = kLow;
  fCurve->hi = kHigh;
  fCurve->Finish();
  fCurveEdited = false;
}

void LinearBasisResponse::Reset() {
  std::fill(fCoefficients.begin(), fCoefficients.end(), 0.0f);
  Rebuild();
}

void LinearBasisResponse::GetParams(float*& cursor) const {
  for (float c : fCoefficients) *cursor++ = c;
}

void LinearBasisResponse::SetParams(const float*& cursor) {
  // The fits set the parameters they have just evaluated again (a step's
  // Jacobian at the point its residuals were taken): the same coefficients,
  // to the bit, give the curve that stands.
  bool same = fCurve != nullptr && !fCurveEdited;
  for (float& c : fCoefficients) {
    same = same && std::memcmp(&c, cursor, sizeof c) == 0;
    c = *cursor++;
  }
  if (!same) Rebuild();
}

void LinearBasisResponse::RegularizationResiduals(float*& cursor) const {
  // The prior covers the first five coefficients; rows past them, when
  // there are more, stay 0 so that the row count always equals Count().
  const size_t k = fCoefficients.size();
  const size_t p = std::min<size_t>(k, ResponseBasis::kPriorSize);
  for (size_t r = 0; r < k; ++r) {
    float s = 0.0f;
    if (r < p)
      for (size_t c = 0; c < p; ++c) s += ResponseBasis::kPrior[r * ResponseBasis::kPriorSize + c] * fCoefficients[c];
    *cursor++ = s;
  }
}

void LinearBasisResponse::RegularizationJacobian(kelbo_pmt::dense_matrix_f& matrix) const {
  const uint32_t k = Count();
  const uint32_t p = std::min<uint32_t>(k, ResponseBasis::kPriorSize);
  for (uint32_t r = 0; r < k && r < matrix.rows(); ++r)
    for (uint32_t c = 0; c < k && c < matrix.columns(); ++c)
      matrix(r, c) = r < p && c < p ? ResponseBasis::kPrior[r * ResponseBasis::kPriorSize + c] : 0.0f;
}

void LinearBasisResponse::ParamDerivatives(float u, float* cursor) const {
  // The basis curves share their abscissas, so where u falls among them is
  // found once; outside the open interval each table clamps as it does.
  const LookupTable* first = fBasis.empty() ? nullptr : &fBasis.front();
  if (first == nullptr || !(u > first->lo) || !(u < first->hi) || first->slopes.empty()) {
    for (size_t i = 0; i < fBasis.size(); ++i) cursor[i] = fBasis[i].Evaluate(u);
    return;
  }
  const float c = (u - first->lo) * first->inverseStep;
  const size_t d = std::min(static_cast<size_t>(c), first->slopes.size() - 1);
  const float t = c - static_cast<float>(d);
  for (size_t i = 0; i < fBasis.size(); ++i) cursor[i] = fBasis[i].values[d] + t * fBasis[i].slopes[d];
}

void LinearBasisResponse::Print() const {
  for (float c : fCoefficients) Trace("%f ", double(c));
  Trace("\n");
}

}  // namespace Vignetting
