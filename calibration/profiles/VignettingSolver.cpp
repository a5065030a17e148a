#include "calibration/profiles/VignettingSolver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <emmintrin.h>
#include <limits>
#include <utility>

#include "calibration/models/models/cholesky.h"
#include "calibration/profiles/SingleLeastSquares.h"

namespace Vignetting {

using kelbo_pmt::dense_matrix_f;
using kelbo_pmt::optimization::least_squares_function;

namespace {

constexpr uint32_t kResponseCoefficients = 5;

bool Finite(float v) { return std::isfinite(v); }

double SquaredNorm(const std::vector<float>& v) {
  double s = 0.0;
  for (float e : v) s += double(e) * e;
  return s;
}

}  // namespace

// ---- ImagingModel --------------------------------------------------------------

ImagingModel::ImagingModel(bool fitResponse, uint32_t vignetteTerms)
    : fResponse(fitResponse
                    ? std::unique_ptr<ResponseCurve>(std::make_unique<LinearBasisResponse>(kResponseCoefficients))
                    : std::make_unique<IdentityResponse>()),
      fVignette(std::make_unique<PolynomialVignette>(vignetteTerms)) {}

ImagingModel::ImagingModel(const ImagingModel& other)
    : fInitialized(other.fInitialized),
      fResponse(other.fResponse ? other.fResponse->Clone() : nullptr),
      fVignette(other.fVignette ? other.fVignette->Clone() : nullptr),
      fExposures(other.fExposures) {}

ImagingModel& ImagingModel::operator=(const ImagingModel& other) {
  if (this != &other) {
    fInitialized = other.fInitialized;
    fResponse = other.fResponse ? other.fResponse->Clone() : nullptr;
    fVignette = other.fVignette ? other.fVignette->Clone() : nullptr;
    fExposures = other.fExposures;
  }
  return *this;
}

float ImagingModel::Predict(float radiance, int32_t image, float x, float y) const {
  if (image < 0 || size_t(image) >= fExposures.size()) return std::numeric_limits<float>::quiet_NaN();
  const float v = fVignette->Evaluate(x * x + y * y);
  return fResponse->Evaluate(v * fExposures[size_t(image)] * radiance);
}

float ImagingModel::EstimateRadiance(float value, int32_t image, float x, float y) {
  if (image < 0 || size_t(image) >= fExposures.size()) return std::numeric_limits<float>::quiet_NaN();
  const float v = fVignette->Evaluate(x * x + y * y);
  return fResponse->Inverse(value) / (v * fExposures[size_t(image)]);
}

float ImagingModel::RadianceDerivative(float radiance, int32_t image, float x, float y) const {
  if (image < 0 || size_t(image) >= fExposures.size()) return std::numeric_limits<float>::quiet_NaN();
  const float v = fVignette->Evaluate(x * x + y * y);
  const float e = fExposures[size_t(image)];
  return fResponse->Derivative(v * e * radiance) * v * e;
}

uint32_t ImagingModel::ParamCount() const {
  return fVignette->Count() + fResponse->Count() + uint32_t(fExposures.size());
}

void ImagingModel::GetParams(float* out) const {
  fVignette->GetParams(out);
  fResponse->GetParams(out);
  for (float e : fExposures) *out++ = e;
}

void ImagingModel::SetParams(const float* in) {
  fVignette->SetParams(in);
  fResponse->SetParams(in);
  for (float& e : fExposures) e = *in++;
}

bool ImagingModel::ParamsFinite() const {
  std::vector<float> p(ParamCount());
  GetParams(p.data());
  return std::all_of(p.begin(), p.end(), Finite);
}

void ImagingModel::JacobianRow(float radiance, int32_t image, float x, float y, float* row) const {
  const uint32_t nv = fVignette->Count(), nr = fResponse->Count();
  const uint32_t total = ParamCount();
  std::fill(row, row + total, 0.0f);
  if (image < 0 || size_t(image) >= fExposures.size()) {
    std::fill(row, row + total, std::numeric_limits<float>::quiet_NaN());
    return;
  }
  const float r2 = x * x + y * y;
  const float v = fVignette->Evaluate(r2);
  const float e = fExposures[size_t(image)];
  const float u = v * e * radiance;
  const float slope = fResponse->Derivative(u);
  fVignette->Basis(r2, row);
  const float scale = slope * e * radiance;
  for (uint32_t k = 0; k < nv; ++k) row[k] *= scale;
  fResponse->ParamDerivatives(u, row + nv);
  row[nv + nr + uint32_t(image)] = slope * v * radiance;
}

void ImagingModel::Initialize(uint32_t imageCount) {
  if (fInitialized) return;
  fResponse->Reset();
  fVignette->Reset();
  fExposures.assign(imageCount, 1.0f);
  fInitialized = true;
}

bool ImagingModel::IsAcceptable() const {
  if (!fInitialized) return false;
  const float maxSlope = fVignette->MaxSlope();
  const float minSlope = fResponse->MinSlope();
  Trace("max vignette slope %f\n", double(maxSlope));
  Trace("min response slope %f\n", double(minSlope));
  return maxSlope < 1.0f && minSlope > -1.0f;
}

bool ImagingModel::IsMonotonic() const { return fVignette->IsDecreasing() && fResponse->IsIncreasing(); }

void ImagingModel::Print() const {
  if (!fInitialized) {
    Trace("Vignette model not generated!");
    return;
  }
  Trace("Vignette: ");
  fVignette->Print();
  Trace("Response: ");
  fResponse->Print();
  Trace("Exposures: ");
  for (float e : fExposures) Trace("%f ", double(e));
  Trace("\n");
}

bool ImagingModel::NormalizeExposures(float aspect) {
  std::vector<float> sorted(fExposures);
  std::sort(sorted.begin(), sorted.end());
  const uint32_t n = uint32_t(sorted.size());
  const uint32_t skip = n > 0 ? (n - 1) / 3 : 0;
  float product = 1.0f;
  uint32_t count = 0;
  for (uint32_t i = skip; i < n - skip; ++i, ++count) product *= sorted[i];
  const float g = count > 0 ? std::pow(product, 1.0f / float(count)) : 1.0f;
  const float m = 2.0f * aspect / ((aspect * aspect + 1.0f) * 3.1415927f);
  const float s = 1.0f / (fVignette->Evaluate(m) * g);
  // A zero or negative vignette or exposure would turn every exposure
  // into inf, NaN or a negative number.
  if (!std::isfinite(s) || !(s > 0.0f)) return false;
  for (float& e : fExposures) e *= s;
  return true;
}

// ---- least-squares functions ---------------------------------------------------

// The imaging-model parameters with every radiance fixed.
class ModelFunction : public least_squares_function<float> {
 public:
  explicit ModelFunction(VesmarSolver& solver)
      : least_squares_function<float>(int32_t(solver.Model().ParamCount()), int32_t(solver.ResidualCount()), true),
        fSolver(solver) {}

  void residuals(const std::vector<float>& x, std::vector<float>& out) override {
    fSolver.Model().SetParams(x.data());
    fSolver.Residuals(fSolver.Model(), out.data());
  }

  void jacobian(const std::vector<float>& x, const std::vector<float>& /*residuals*/, dense_matrix_f& out) override {
    ImagingModel& model = fSolver.Model();
    model.SetParams(x.data());
    // A sample's row is written whole, so the matrix of the last pass is
    // cleared only below the sample rows, where a few entries are set.
    if (out.rows() != uint32_t(m_) || out.columns() != uint32_t(n_)) out.resize(uint32_t(m_), uint32_t(n_));
    uint32_t row = 0;
    const auto& groups = fSolver.Groups();
    for (size_t g = 0; g < groups.size(); ++g)
      for (const VignetteSample& s : groups[g])
        model.JacobianRow(fSolver.Radiances()[g], s.image, s.x, s.y, out.row(row++));
    std::fill(out.data() + std::min(out.size(), size_t(row) * size_t(n_)), out.data() + out.size(), 0.0f);
    const uint32_t nv = model.Vignette().Count();
    if (fSolver.fLambda != 0.0f) {
      const uint32_t k = model.Response().RegularizationCount();
      dense_matrix_f prior(k, k);
      model.Response().RegularizationJacobian(prior);
      for (uint32_t r = 0; r < k; ++r, ++row)
        for (uint32_t c = 0; c < k && nv + c < uint32_t(n_); ++c) out(row, nv + c) = fSolver.fLambda * prior(r, c);
    }
    if (fSolver.fMu != 0.0f) {
      // The penalty is piecewise; forward differences over the
      // vignette and response parameters are enough for its one row.
      const uint32_t shape = nv + model.Response().Count();
      const float base = fSolver.Penalty(model);
      std::vector<float> p(x);
      ParametricImagingModel probe(static_cast<const ParametricImagingModel&>(model));
      for (uint32_t j = 0; j < shape; ++j) {
        const float saved = p[j];
        const float h = std::fabs(saved) > 0.0f ? 1e-3f * std::fabs(saved) : 1e-3f;
        p[j] = saved + h;
        probe.SetParams(p.data());
        out(row, j) = fSolver.fMu * (fSolver.Penalty(probe) - base) / h;
        p[j] = saved;
      }
      ++row;
    }
  }

 private:
  VesmarSolver& fSolver;
};

namespace {

// Sums, over the first `count` rows (stride floats apart from base) in
// their order, of row[a] * row[first + j] into out[j] for j < 2P (+ 1 when
// Odd), each in double from the rows' floats and run row after row from
// out's value, as a loop over the rows one at a time adds them, but with the
// sums held in registers for the whole pass.
template <std::size_t P, bool Odd>
void ShapeRowFixed(const float* base, std::size_t stride, std::size_t count, std::size_t a, std::size_t first,
                   double* out) {
  __m128d acc[P + 1];
  for (std::size_t p = 0; p < P; ++p) acc[p] = _mm_loadu_pd(out + 2 * p);
  acc[P] = Odd ? _mm_load_sd(out + 2 * P) : _mm_setzero_pd();
  for (std::size_t i = 0; i < count; ++i) {
    const float* row = base + i * stride;
    const __m128d ja = _mm_set1_pd(double(row[a]));
    const float* b = row + first;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((acc[I] = _mm_add_pd(acc[I], _mm_mul_pd(ja, _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(
                                                       reinterpret_cast<const __m128i*>(b + 2 * I))))))),
       ...);
    }
    (std::make_index_sequence<P>{});
    if constexpr (Odd)
      acc[P] = _mm_add_sd(acc[P], _mm_mul_sd(ja, _mm_cvtss_sd(_mm_setzero_pd(), _mm_load_ss(b + 2 * P))));
  }
  for (std::size_t p = 0; p < P; ++p) _mm_storeu_pd(out + 2 * p, acc[p]);
  if constexpr (Odd) _mm_store_sd(out + 2 * P, acc[P]);
}

using ShapeRowKernel = void (*)(const float*, std::size_t, std::size_t, std::size_t, std::size_t, double*);
constexpr std::size_t kShapeBlock = 16;

template <std::size_t... W>
constexpr std::array<ShapeRowKernel, sizeof...(W)> ShapeRowKernels(std::index_sequence<W...>) {
  return {&ShapeRowFixed<(W + 1) / 2, (W + 1) % 2 == 1>...};
}
constexpr auto kShapeRowKernels = ShapeRowKernels(std::make_index_sequence<kShapeBlock>{});

// Row a of the normal equations' shape block (columns a .. shape - 1, from
// out) over the first `count` rows, in blocks of columns that fit the
// registers.
void ShapeRow(const float* base, std::size_t stride, std::size_t count, std::size_t a, std::size_t shape, double* out) {
  for (std::size_t c = a; c < shape; c += kShapeBlock)
    kShapeRowKernels[std::min(kShapeBlock, shape - c) - 1](base, stride, count, a, c, out + (c - a));
}

// One group's radiance with the model fixed. A single unknown needs no
// trust region: Gauss-Newton steps on the analytic derivative, halved
// while they would raise the sum of squares. False (radiance unchanged)
// when the start is not finite. The model's vignette and exposure at each
// sample stay as they are while the radiance moves: they are worked out
// once, into `at`, and the steps read the response only (Predict's and
// RadianceDerivative's arithmetic, in their order).
struct SampleGain {
  float vignette, exposure, product, value;
};

bool FitRadiance(ImagingModel& model, const SampleGroup& group, float& radiance, std::vector<SampleGain>& at) {
  at.clear();
  const std::vector<float>& exposures = model.Exposures();
  for (const VignetteSample& s : group) {
    SampleGain g{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                 std::numeric_limits<float>::quiet_NaN(), s.value};
    if (s.image >= 0 && size_t(s.image) < exposures.size()) {
      g.vignette = model.Vignette().Evaluate(s.x * s.x + s.y * s.y);
      g.exposure = exposures[size_t(s.image)];
      g.product = g.vignette * g.exposure;
    }
    at.push_back(g);
  }
  const ResponseCurve& response = model.Response();
  auto cost = [&](float r) {
    double sum = 0.0;
    for (const SampleGain& g : at) {
      const double d = double(response.Evaluate(g.product * r)) - g.value;
      sum += d * d;
    }
    return sum;
  };
  float R = radiance;
  if (R == 0.0f) {
    // Radiances restart at 0, where a tabulated response may be flat; the
    // samples' own estimate is a start the steps can leave.
    double sum = 0.0;
    uint32_t count = 0;
    for (const VignetteSample& s : group) {
      const float e = model.EstimateRadiance(s.value, s.image, s.x, s.y);
      if (Finite(e)) {
        sum += e;
        ++count;
      }
    }
    if (count > 0 && cost(float(sum / count)) <= cost(R)) R = float(sum / count);
  }
  double c = cost(R);
  if (!std::isfinite(c) || !Finite(R)) return false;
  constexpr int kMaxSteps = 50, kMaxHalvings = 30;
  for (int step = 0; step < kMaxSteps; ++step) {
    double jr = 0.0, jj = 0.0;
    for (const SampleGain& g : at) {
      const float u = g.product * R;
      const double j = response.Derivative(u) * g.vignette * g.exposure;
      jr += j * (double(response.Evaluate(u)) - g.value);
      jj += j * j;
    }
    // A response flat at the radiance (saturated or black) gives no
    // direction.
    if (!(jj > 0.0) || !std::isfinite(jr)) break;
    double delta = -jr / jj;
    bool moved = false;
    for (int h = 0; h < kMaxHalvings; ++h, delta *= 0.5) {
      const float trial = float(double(R) + delta);
      if (trial == R) break;
      const double ct = cost(trial);
      if (std::isfinite(ct) && ct <= c) {
        R = trial;
        c = ct;
        moved = true;
        break;
      }
    }
    if (!moved || std::fabs(delta) <= 1e-6 * std::fabs(double(R))) break;
  }
  radiance = R;
  return true;
}

}  // namespace

// ---- VesmarSolver ---------------------------------------------------------------

VesmarSolver::VesmarSolver(bool fitResponse, uint32_t vignetteTerms, float lambda, float mu)
    : fLambda(lambda), fMu(mu), fModel(fitResponse, vignetteTerms) {}

void VesmarSolver::SetSamples(const ImageRecords& images, const SampleGroups& groups) {
  fImages = images;
  fGroups = groups;
  uint64_t count = 0;
  for (const SampleGroup& g : fGroups) count += g.size();
  fSampleCount = uint32_t(std::min<uint64_t>(count, std::numeric_limits<uint32_t>::max()));
  fResidualCount = fSampleCount;
  if (fLambda != 0.0f) fResidualCount += fModel.Response().RegularizationCount();
  if (fMu != 0.0f) fResidualCount += 1;
}

bool VesmarSolver::SamplesUsable() const {
  if (fImages.empty() || fGroups.empty()) return false;
  // A fitted model carries one exposure per image it was fitted on.
  if (fModel.IsInitialized() && fModel.Exposures().size() != fImages.size()) return false;
  const size_t images = fImages.size();
  for (const SampleGroup& g : fGroups)
    for (const VignetteSample& s : g)
      if (s.image < 0 || size_t(s.image) >= images || !Finite(s.x) || !Finite(s.y) || !Finite(s.value)) return false;
  return true;
}

float VesmarSolver::Penalty(const ImagingModel& model) const {
  if (model.IsMonotonic()) return 0.0f;
  return std::max(0.0f, model.Vignette().MaxSlope()) + std::max(0.0f, -model.Response().MinSlope());
}

void VesmarSolver::Residuals(const ImagingModel& model, float* out) const {
  for (size_t g = 0; g < fGroups.size(); ++g) {
    const float radiance = g < fRadiances.size() ? fRadiances[g] : 0.0f;
    for (const VignetteSample& s : fGroups[g]) *out++ = model.Predict(radiance, s.image, s.x, s.y) - s.value;
  }
  if (fLambda != 0.0f) {
    float* start = out;
    model.Response().RegularizationResiduals(out);
    for (float* p = start; p < out; ++p) *p *= fLambda;
  }
  if (fMu != 0.0f) *out++ = fMu * Penalty(model);
}

std::vector<float> VesmarSolver::Residuals() const {
  std::vector<float> r(fResidualCount);
  Residuals(fModel, r.data());
  return r;
}

float VesmarSolver::SumOfSquares(const ImagingModel& model) const {
  std::vector<float> r(fResidualCount);
  Residuals(model, r.data());
  float s = 0.0f;
  for (float v : r) s += v * v;
  return s;
}

float VesmarSolver::RMSError(const ImagingModel& model) const {
  if (fResidualCount == 0) return 0.0f;
  return std::sqrt(SumOfSquares(model) / float(fResidualCount));
}

const ImagingModel& VesmarSolver::GetModel(float* error) {
  if (error) *error = fModel.IsInitialized() ? RMSError(fModel) : 0.0f;
  return fModel;
}

float VesmarSolver::MaxSampleRadius() const {
  double largest = 0.0;
  for (const SampleGroup& g : fGroups)
    for (const VignetteSample& s : g) largest = std::max(largest, std::sqrt(double(s.x) * s.x + double(s.y) * s.y));
  return float(largest);
}

void VesmarSolver::Prepare() {
  fModel.Initialize(uint32_t(fImages.size()));
  fRadiances.assign(fGroups.size(), 0.0f);
  fPreviousError = std::numeric_limits<float>::max();
}

void VesmarSolver::InitRadiances() {
  fRadiances.assign(fGroups.size(), 0.0f);
  for (size_t g = 0; g < fGroups.size(); ++g) {
    // Samples where the model predicts no light give no estimate.
    float sum = 0.0f;
    uint32_t count = 0;
    for (const VignetteSample& s : fGroups[g]) {
      const float r = fModel.EstimateRadiance(s.value, s.image, s.x, s.y);
      if (Finite(r)) {
        sum += r;
        ++count;
      }
    }
    if (count > 0) fRadiances[g] = sum / float(count);
  }
}

bool VesmarSolver::OptimizeModel() {
  // The model has a few dozen parameters against thousands of samples, so
  // damped Gauss-Newton steps on the normal equations, formed in double,
  // reach the minimum in a handful of passes over the samples.
  const size_t n = fModel.ParamCount(), m = fResidualCount;
  // Fewer residuals than unknowns determine nothing.
  if (n == 0 || m < n) return false;
  std::vector<float> x(n), trial(n), residuals(m);
  fModel.GetParams(x.data());
  ModelFunction function(*this);
  function.residuals(x, residuals);
  double cost = SquaredNorm(residuals);
  if (!std::isfinite(cost)) return false;
  dense_matrix_f jacobian;
  std::vector<double> normal(n * n), gradient(n), system(n * n), step(n);
  std::vector<size_t> nonZero(n);
  double damping = 1e-3;
  constexpr uint32_t kMaxSteps = 100;
  for (uint32_t pass = 0; pass < kMaxSteps; ++pass) {
    function.jacobian(x, residuals, jacobian);
    std::fill(normal.begin(), normal.end(), 0.0);
    std::fill(gradient.begin(), gradient.end(), 0.0);
    // A sample's row is the vignette and response columns, then one
    // exposure: the products run over that block and the one column. (A
    // zero entry adds nothing where the general loop below would skip it.)
    const size_t shape = fModel.Vignette().Count() + fModel.Response().Count();
    const uint32_t samples = std::min(fSampleCount, uint32_t(m));
    {
      // Each entry's sum runs over the samples in their order; the shape
      // block's rows are summed a row of the matrix at a time.
      uint32_t count = 0;
      for (size_t g = 0; g < fGroups.size(); ++g)
        for (const VignetteSample& s : fGroups[g]) {
          if (count >= samples) break;
          // An image outside the exposures gives a row of NaN.
          if (s.image < 0 || shape + size_t(s.image) >= n) return false;
          ++count;
        }
      if (count > 0) {
        const float* base = jacobian.row(0);
        for (size_t a = 0; a < shape; ++a) {
          double sum = gradient[a];
          for (uint32_t i = 0; i < count; ++i) sum += double(base[size_t(i) * n + a]) * double(residuals[i]);
          gradient[a] = sum;
          ShapeRow(base, n, count, a, shape, &normal[a * n + a]);
        }
      }
      uint32_t i = 0;
      for (size_t g = 0; g < fGroups.size(); ++g)
        for (const VignetteSample& s : fGroups[g]) {
          if (i >= count) break;
          const float* row = jacobian.row(i);
          const double r = residuals[i];
          const size_t e = shape + size_t(s.image);
          const double je = row[e];
          for (size_t a = 0; a < shape; ++a) normal[a * n + e] += double(row[a]) * je;
          gradient[e] += je * r;
          normal[e * n + e] += je * je;
          ++i;
        }
    }
    for (uint32_t i = samples; i < uint32_t(m); ++i) {
      // The prior and penalty rows: their non-zero entries.
      const float* row = jacobian.row(i);
      size_t count = 0;
      for (size_t a = 0; a < n; ++a)
        if (row[a] != 0.0f) nonZero[count++] = a;
      const double r = residuals[i];
      for (size_t p = 0; p < count; ++p) {
        const size_t a = nonZero[p];
        const double ja = row[a];
        gradient[a] += ja * r;
        double* out = &normal[a * n];
        for (size_t q = p; q < count; ++q) out[nonZero[q]] += ja * double(row[nonZero[q]]);
      }
    }
    if (!std::all_of(normal.begin(), normal.end(), [](double v) { return std::isfinite(v); })) return false;
    for (size_t a = 0; a < n; ++a)
      for (size_t b = 0; b < a; ++b) normal[a * n + b] = normal[b * n + a];
    bool improved = false, converged = false;
    while (damping < 1e12) {
      system = normal;
      for (size_t a = 0; a < n; ++a) system[a * n + a] += damping * std::max(normal[a * n + a], 1e-12);
      for (size_t a = 0; a < n; ++a) step[a] = -gradient[a];
      if (!kelbo_pmt::cholesky_solve(system.data(), n, step.data())) {
        damping *= 10.0;
        continue;
      }
      double stepNorm = 0.0, xNorm = 0.0;
      for (size_t a = 0; a < n; ++a) {
        trial[a] = float(double(x[a]) + step[a]);
        stepNorm += step[a] * step[a];
        xNorm += double(x[a]) * x[a];
      }
      std::vector<float> trialResiduals(m);
      function.residuals(trial, trialResiduals);
      const double trialCost = SquaredNorm(trialResiduals);
      if (std::isfinite(trialCost) && trialCost <= cost) {
        // The alternation around this step fits the radiances next and
        // comes back, so a reduction below 1e-5 of the sum ends the run; so
        // does a step below float resolution of the parameters.
        converged = cost - trialCost <= 1e-5 * cost || stepNorm <= 1e-14 * (xNorm + 1e-12);
        x = trial;
        residuals.swap(trialResiduals);
        cost = trialCost;
        damping = std::max(damping * 0.1, 1e-9);
        improved = true;
        break;
      }
      damping *= 10.0;
    }
    if (!improved || converged) break;
  }
  fModel.SetParams(x.data());
  return fModel.ParamsFinite();
}

bool VesmarSolver::OptimizeRadiances() {
  bool ok = true;
  fRadiances.resize(fGroups.size(), 0.0f);
  std::vector<SampleGain> at;
  for (size_t g = 0; g < fGroups.size(); ++g) {
    // A group without samples has no radiance to fit.
    if (fGroups[g].empty()) continue;
    if (!FitRadiance(fModel, fGroups[g], fRadiances[g], at)) ok = false;
  }
  return ok;
}

bool VesmarSolver::IsConverged() {
  if (fIteration >= kMaxIterations) return true;
  const float e = SumOfSquares();
  const float p = fPreviousError;
  if (0.002f * p > p - e) return true;
  fPreviousError = e;
  return false;
}

bool VesmarSolver::Solve() {
  if (!SamplesUsable()) return false;
  Prepare();
  InitRadiances();
  // The error is evaluated once a round, where convergence is judged: each
  // evaluation passes over every sample.
  for (fIteration = 0; !IsConverged(); ++fIteration) {
    if (!OptimizeModel()) return false;
    if (!OptimizeRadiances()) return false;
  }
  if (!fModel.ParamsFinite()) return false;
  return std::all_of(fRadiances.begin(), fRadiances.end(), Finite) && Finite(SumOfSquares());
}

bool VesmarSolver::ResetRadiances() {
  fRadiances.assign(fGroups.size(), 0.0f);
  if (!fModel.IsInitialized() || !SamplesUsable()) return false;
  return OptimizeRadiances();
}

bool VesmarSolver::NormalizeExposures() {
  if (!fModel.IsInitialized()) return true;
  if (fImages.empty()) return false;
  return fModel.NormalizeExposures(fImages.front().width / fImages.front().height);
}

}  // namespace Vignetting
