#pragma once

// The vignetting fit: a vignette polynomial, a camera response curve and
// one exposure per image, fitted together with the unknown brightness
// (radiance) of every chart sample point from brightness samples taken in
// several photographs. The solver alternates between the imaging model
// with the radiances fixed and each radiance with the model fixed, until
// the sum of squares stops falling. Everything is in float.

#include <cstdint>
#include <memory>
#include <vector>

#include "calibration/profiles/ResponseCurves.h"
#include "calibration/profiles/VignettingModel.h"
#include "calibration/profiles/VignettingRecords.h"

namespace Vignetting {

// Measured value = response(vignette(x^2 + y^2) * exposure[image] * radiance).
class ImagingModel {
 public:
  // Response: the 5-coefficient basis response when fitResponse, else the
  // identity; vignette: a polynomial with vignetteTerms free coefficients.
  ImagingModel(bool fitResponse, uint32_t vignetteTerms);
  ImagingModel(const ImagingModel& other);
  ImagingModel& operator=(const ImagingModel& other);
  virtual ~ImagingModel() = default;

  // An image index outside the exposures predicts NaN.
  float Predict(float radiance, int32_t image, float x, float y) const;
  float EstimateRadiance(float value, int32_t image, float x, float y);
  float RadianceDerivative(float radiance, int32_t image, float x, float y) const;

  // Parameters laid out as [vignette, response, exposure 0, exposure 1, ...].
  uint32_t ParamCount() const;
  void GetParams(float* out) const;
  void SetParams(const float* in);
  bool ParamsFinite() const;
  // d Predict / d parameter for one sample, ParamCount() entries.
  void JacobianRow(float radiance, int32_t image, float x, float y, float* row) const;

  // On a fresh model only: neutral response and vignette, exposures 1.
  // An initialised model keeps its values.
  void Initialize(uint32_t imageCount);
  // Initialised, vignette slope below 1 and response slope above -1.
  bool IsAcceptable() const;
  bool IsMonotonic() const;
  void Print() const;
  // Scales the exposures so that the geometric mean of their middle third
  // times the vignette at a typical radius for the aspect ratio x is 1.
  // False, leaving them unchanged, when that scale is not a positive
  // finite number.
  bool NormalizeExposures(float aspect);

  bool IsInitialized() const { return fInitialized; }
  const ResponseCurve& Response() const { return *fResponse; }
  ResponseCurve& Response() { return *fResponse; }
  const VignetteModel& Vignette() const { return *fVignette; }
  VignetteModel& Vignette() { return *fVignette; }
  const std::vector<float>& Exposures() const { return fExposures; }
  std::vector<float>& Exposures() { return fExposures; }

 protected:
  ImagingModel() = default;

  bool fInitialized = false;
  std::unique_ptr<ResponseCurve> fResponse;
  std::unique_ptr<VignetteModel> fVignette;
  std::vector<float> fExposures;
};

class ParametricImagingModel : public ImagingModel {
 public:
  using ImagingModel::ImagingModel;
};

class Solver {
 public:
  virtual void SetSamples(const ImageRecords& images, const SampleGroups& groups) = 0;
  virtual bool Solve() = 0;
  // The fitted model, owned by the solver; error (when given) receives
  // its RMS error, 0 when the model was never initialised.
  virtual const ImagingModel& GetModel(float* error = nullptr) = 0;
  virtual ~Solver() = default;
};

class VesmarSolver : public Solver {
 public:
  // lambda weighs a prior on the response coefficients, mu a penalty on
  // a non-monotonic model; 0 leaves the rows out.
  VesmarSolver(bool fitResponse, uint32_t vignetteTerms, float lambda = 0.0f, float mu = 0.0f);

  void SetSamples(const ImageRecords& images, const SampleGroups& groups) override;
  // False on empty input or samples that name no image or carry
  // non-finite numbers (the model is then untouched), and when a
  // least-squares run fails or the result is not finite.
  bool Solve() override;
  const ImagingModel& GetModel(float* error = nullptr) override;

  float MaxSampleRadius() const;
  // Radiances restart at 0 and are fitted with the model fixed. False
  // when the samples are unusable or a radiance run fails.
  bool ResetRadiances();
  // Normalises the model's exposures for the first image's aspect ratio;
  // false when the model is initialised but cannot be normalised.
  bool NormalizeExposures();
  float RMSError(const ImagingModel& model) const;

  void Prepare();
  void InitRadiances();
  bool OptimizeModel();
  bool OptimizeRadiances();
  bool IsConverged();

  // Sample rows (group by group, sample by sample), then the prior rows,
  // then the penalty row; ResidualCount() entries.
  void Residuals(const ImagingModel& model, float* out) const;
  std::vector<float> Residuals() const;
  float SumOfSquares(const ImagingModel& model) const;
  float SumOfSquares() const { return SumOfSquares(fModel); }

  uint32_t Iteration() const { return fIteration; }
  uint32_t SampleCount() const { return fSampleCount; }
  uint32_t ResidualCount() const { return fResidualCount; }
  const std::vector<float>& Radiances() const { return fRadiances; }
  const ImageRecords& Images() const { return fImages; }
  const SampleGroups& Groups() const { return fGroups; }
  ImagingModel& Model() { return fModel; }
  const ImagingModel& Model() const { return fModel; }

  // Iterations of the alternating loop at most.
  static constexpr uint32_t kMaxIterations = 31;

 private:
  friend class ModelFunction;

  bool SamplesUsable() const;
  // The monotonicity penalty of a model (0 when monotonic).
  float Penalty(const ImagingModel& model) const;

  float fLambda;
  float fMu;
  uint32_t fIteration = 0;
  ImageRecords fImages;
  SampleGroups fGroups;
  uint32_t fSampleCount = 0;
  uint32_t fResidualCount = 0;
  ParametricImagingModel fModel;
  std::vector<float> fRadiances;
  float fPreviousError = 0.0f;
};

}  // namespace Vignetting
