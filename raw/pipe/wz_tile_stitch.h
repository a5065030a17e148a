// Seams between sensor tiles read out separately: along every line where two
// tiles meet, the samples on both sides are compared (like colours only, by
// the parity of the position along and across the line), a small model of
// the mismatch is fitted (a polynomial in the sample value or, when allowed,
// in the position along the seam), the corrections are made to agree where
// four tiles meet, and every pixel gets a correction blended from the four
// seams around its tile.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_opcodes.h"
#include "dng/foundation/dng_noise_profile.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;
class dng_image;
class dng_negative;

// The largest difference a seam may show and still be measured, or a fitted
// model may predict, at a value; noise is the stitch's noise function.
class wz_stitch_threshold_function {
 public:
  virtual ~wz_stitch_threshold_function() = default;
  virtual real64 Evaluate(real64 value, const dng_noise_function& noise) const = 0;
};

// factor x the noise floor, at any value.
class wz_stitch_noise_threshold : public wz_stitch_threshold_function {
 public:
  explicit wz_stitch_noise_threshold(real64 factor) : fFactor(factor) {}
  real64 Evaluate(real64 value, const dng_noise_function& noise) const override;

 private:
  real64 fFactor;
};

// For log-encoded values: the larger of a contrast step of the given ratio
// and factor x the noise floor, both in the encoding. A ratio not above 1 is
// a program error.
class wz_contrast_noise_threshold : public wz_stitch_threshold_function {
 public:
  wz_contrast_noise_threshold(real64 ratio, real64 factor);
  real64 Evaluate(real64 value, const dng_noise_function& noise) const override;

 private:
  real64 fRatio;
  real64 fFactor;
};

// What a format reader knows of a camera's tiles; negative limits and
// missing thresholds take the defaults StitchParams gives them.
struct wz_stitch_parameters {
  bool fLogMode = false;
  std::vector<int32> fRowBoundaries;
  std::vector<int32> fColBoundaries;
  real64 fDarkLimit = -1.0;
  real64 fBrightLimit = -1.0;
  std::unique_ptr<wz_stitch_threshold_function> fMismatchThreshold;
  std::unique_ptr<wz_stitch_threshold_function> fModelThreshold;
  uint32 fPerpFilterWidth = 8;  // even
  uint32 fTrimRank = 1;
  uint32 fWindow = 32;
  uint32 fMinimumMeasured = 16;
  uint32 fMinimumKept = 4;
  uint32 fMinimumPerSection = 16;
  bool fSpatialModels = false;
};

// The parameters of one application with their defaults resolved.
class StitchParams {
 public:
  // A null record is a program error ("Bad model params.").
  StitchParams(std::unique_ptr<wz_stitch_parameters> params, const dng_noise_function& noise);
  virtual ~StitchParams() = default;

  // The noise of a sample value (decoded first in log mode).
  virtual real64 NoiseLevel(real64 x) const;

  const wz_stitch_parameters& Params() const { return *fParams; }
  const dng_noise_function& Noise() const { return fNoise; }
  real64 Mismatch(real64 v) const { return fParams->fMismatchThreshold->Evaluate(v, fNoise); }
  real64 ModelLimit(real64 v) const { return fParams->fModelThreshold->Evaluate(v, fNoise); }

 private:
  std::unique_ptr<wz_stitch_parameters> fParams;
  dng_noise_function fNoise;
};

namespace wz_stitch {

struct Sample;

// The mismatch model of a seam: Evaluate gives what to add to a side-0
// value, EvaluateOther what to add to a side-1 value, at a position fraction
// x along the seam.
class StitchModel {
 public:
  virtual ~StitchModel() = default;
  // Higher is better; -1 rejects. phase -1 scores every phase.
  virtual real64 Score(const std::vector<Sample>& samples, int32 phase, real64& meanResidual,
                       const StitchParams& params) const;
  virtual std::unique_ptr<StitchModel> Clone() const = 0;
  virtual const char* Describe() const = 0;
  virtual void Fit(const std::vector<Sample>& samples, int32 phase, const StitchParams& params) = 0;
  virtual real64 Evaluate(real64 v, real64 x) const = 0;
  virtual real64 EvaluateOther(real64 v, real64 x) const = 0;
  Sample Apply(const Sample& sample, real64 x) const;

  bool fEnabled = true;
};

// A polynomial of degree 0 to 2 in the sample value, fitted both ways.
class PolyIntensityModel : public StitchModel {
 public:
  explicit PolyIntensityModel(uint32 degree);
  std::unique_ptr<StitchModel> Clone() const override { return std::make_unique<PolyIntensityModel>(*this); }
  const char* Describe() const override;
  void Fit(const std::vector<Sample>& samples, int32 phase, const StitchParams& params) override;
  real64 Evaluate(real64 v, real64 x) const override;
  real64 EvaluateOther(real64 v, real64 x) const override;

 private:
  uint32 fDegree;
  real64 fForward[3] = {};
  real64 fInverse[3] = {};
  real64 fLo0 = 0.0, fHi0 = 1.0, fLo1 = 0.0, fHi1 = 1.0;
};

// A polynomial of degree 1 or 2 in the position along the seam.
class PolySpatialModel : public StitchModel {
 public:
  explicit PolySpatialModel(uint32 degree);
  std::unique_ptr<StitchModel> Clone() const override { return std::make_unique<PolySpatialModel>(*this); }
  const char* Describe() const override;
  void Fit(const std::vector<Sample>& samples, int32 phase, const StitchParams& params) override;
  real64 Evaluate(real64 v, real64 x) const override;
  real64 EvaluateOther(real64 v, real64 x) const override { return -Evaluate(v, x); }

 private:
  uint32 fDegree;
  real64 fCoefficients[3] = {};
  real64 fLo = -100.0, fHi = 100.0;
};

// One measurement across a seam at a position and a parity of the distance
// from the line. Values: before the line, straddling it, after it.
struct Sample {
  int32 fPosition = 0;  // along the seam
  int32 fPhase = 0;     // 2 x (position parity) + distance parity
  real64 fGroup[3] = {};
  real64 fNear[3] = {};
  real64 fGroupAll[3] = {}, fGroupValid[3] = {};
  real64 fNearAll[3] = {}, fNearValid[3] = {};
  bool fValid = true;
  bool fRemove = false;
};

struct Delta {
  real64 fSide[2] = {};
};

class Seam {
 public:
  // horizontal: the line is a row. begin < end, else a program error.
  Seam(bool horizontal, int32 position, int32 begin, int32 end, uint32 row, uint32 col);
  virtual ~Seam() = default;

  // True when the seam got a model and its deltas.
  virtual bool Fit(dng_host& host, const dng_image& image, uint32 plane, const StitchParams& params);

  bool fHorizontal;
  int32 fPosition, fBegin, fEnd;
  uint32 fRow, fCol;
  std::vector<Delta> fDeltas[2];  // by the parity of the distance from the line
  // Per phase (bit 0 across, bit 1 along): start and end values per side.
  real64 fStart[4][2] = {}, fEnd2[4][2] = {};
};

// The vertical and horizontal seams of every tile and the tiles' areas.
struct Grid {
  std::vector<int32> fRows, fCols;  // the lines, image edges included
  std::vector<Seam> fHorizontal;    // |rows| x (|cols| - 1)
  std::vector<Seam> fVertical;      // (|rows| - 1) x |cols|
  Seam& H(size_t i, size_t j) { return fHorizontal[i * (fCols.size() - 1) + j]; }
  Seam& V(size_t i, size_t j) { return fVertical[i * fCols.size() + j]; }
  const Seam& H(size_t i, size_t j) const { return fHorizontal[i * (fCols.size() - 1) + j]; }
  const Seam& V(size_t i, size_t j) const { return fVertical[i * fCols.size() + j]; }
};

// The robust mean of values without their trim smallest and largest, and
// the deviation of the values (decoded in log mode). 2 trim >= count is a
// program error.
void wz_stitch_robust_stats(const std::vector<real64>& values, real64& mean, uint32 trim, bool log, real64& deviation);

// The whole stitch on plane 0 of an image in the stitch's encoding: false
// when the lines fail their test or no seam found a model (the image is then
// unchanged). The grid is returned for inspection.
bool StitchImage(dng_host& host, dng_image& image, const StitchParams& params, Grid* grid = nullptr);

}  // namespace wz_stitch

// Adds to each pixel the deltas of the four seams around its tile, blended
// by position, on float tiles in place.
class wz_stage_apply_deltas : public wz_pipe_stage {
 public:
  wz_stage_apply_deltas(const wz_stitch::Grid& grid, uint32 planes);
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  const wz_stitch::Grid& fGrid;
};

class dng_opcode_AdaptiveTileStitch : public dng_opcode {
 public:
  explicit dng_opcode_AdaptiveTileStitch(std::unique_ptr<wz_stitch_parameters> params);
  void Apply(dng_host& host, dng_negative& negative, std::unique_ptr<dng_image>& image) override;

 private:
  std::unique_ptr<wz_stitch_parameters> fParams;
};

// No opcode for a missing record or one without boundaries.
std::unique_ptr<dng_opcode> wz_make_tile_stitch_opcode(std::unique_ptr<wz_stitch_parameters> params);
