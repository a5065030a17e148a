// Noise reduction of the processes from 5.7 on: the settings' sliders,
// the negative's noise and the render turned into filter constants, the
// luminance-chroma matrices, and the stages around the denoise filter (a
// variance-flattening curve and a luminance-chroma matrix, and back).
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_noise_profile.h"
#include "dng/foundation/dng_rect.h"
#include "raw/pipe/wz_stage_matrix.h"
#include "raw/stages/wz_noise_flatten.h"

class dng_host;
class wz_adjust_params;
class wz_negative;
class wz_params;
class wz_pipe;
class wz_local_correction_masks;

// What the render asks for: its scale (1 at full size), whether it is at
// full resolution and the pyramid level it reads.
struct wz_denoise_request {
  real64 fScale = 1.0;
  bool fFullResolution = true;
  uint32 fLevel = 0;
};

// The settings' painted and gradient corrections that set the kind (any
// kind when negative), with the settings' correction count.
dng_digest16 wz_local_corrections_digest(const wz_params& settings, int32 kind);

// Read from a file of raw data (the engine's own raw kinds or DNG), not from
// a rendered image.
bool wz_negative_is_raw(const wz_negative& negative);

// The negative's noise functions (its own profile, else the default row at
// its ISO relative to a baseline noise of 0.8; the default at ISO 100 for
// rendered images), scaled by s; the curve of the function that needs the
// strongest flattening, which is also returned through `chosen`.
std::unique_ptr<wz_noise_flatten_function> MakeNoiseReductionCurve(const wz_negative& negative,
                                                                   std::vector<dng_noise_function>& functions,
                                                                   dng_noise_function& chosen, real64 scale);

// Rows Y = (wR, wG, wB), C1 = 0.5 (R - Y) / (1 - wR), C2 = 0.5 (B - Y) /
// (1 - wB), and the inverse. The fixed weights end at (0.299, 0.587, 0.114)
// for blend 1; the optimised ones follow the camera (a three-channel camera
// matrix to the rendering space), falling back to the fixed ones.
void MakeFixedYCCMatrix(real64 blend, dng_matrix& ycc, dng_matrix& inverse);
void MakeOptimizedYCCMatrix(uint32 colorChannels, const dng_matrix& cameraToRendering, real64 blend, dng_matrix& ycc,
                            dng_matrix& inverse);

class wz_denoise_params {
 public:
  // cameraToRendering: the negative's camera-to-rendering matrix for the
  // settings (3 rows), or empty when unknown.
  wz_denoise_params(const wz_negative& negative, const wz_params& settings, const wz_denoise_request& request,
                    real64 noiseScale, const dng_matrix& cameraToRendering);

  dng_digest16 Fingerprint() const;
  bool AnyOn() const { return fLumOn || fColorOn || fHasLocal || fGreyPreview; }

  real64 fVersion = 3.0;
  real64 fLumAmount = 0.0;
  real64 fColorAmount = 0.0;
  real64 fLumaWeightBlend = 1.0;
  dng_int_rect fCropArea;
  real64 fRenderScale = 1.0;
  real64 fSizeScale = 1.0;
  uint32 fLevel = 0;
  uint32 fMode = 0;
  uint32 fDetailMode = 0;
  real64 fNoiseScale = 1.0;
  bool fGreyPreview = false;
  // Which of the luminance smoothing, detail and contrast settings is
  // previewed in grey, and whether the removed noise itself is shown.
  std::array<bool, 3> fGreyPreviewOf{};
  bool fNoiseOutput = false;
  bool fHasLocal = false;
  dng_digest16 fLocalDigest;
  bool fLumOn = false;
  bool fColorOn = false;
  std::vector<dng_noise_function> fNoiseFunctions;
  dng_noise_function fNoiseFunction;
  std::unique_ptr<wz_noise_flatten_function> fCurve;
  std::vector<real32> fEdgeHigh, fEdgeLow, fLumRange, fSmoothFactor;
  bool fSimpleEdges = false;
  real64 fChromaSigma = 0.0, fColorSigma = 0.0, fChromaDetail = 0.0;
  std::array<real64, 2> fHighPassSigma{}, fHighPassCoef{};
  uint32 fChromaRadius = 0;
  real64 fChromaSpatial = 0.0;
  std::array<real64, 3> fChromaRange{};
  uint32 fRankStrength = 0;
  dng_matrix fYCC, fYCCInverse;
};

// Luminance-chroma conversion (mode 1, chroma centred at 0.5 in float and
// plain signed in 16-bit) and back (mode 2).
class wz_stage_matrix_offset : public wz_stage_matrix3by3 {
 public:
  wz_stage_matrix_offset(const dng_matrix& matrix, uint32 mode);
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  uint32 fMode;
};

void AppendStage_MatrixOffset(wz_pipe& pipe, const dng_matrix& matrix, uint32 mode);

// The denoise filter itself between the two matrices; painted luminance
// noise corrections in masks (may be null) scale it per pixel.
void AppendDenoiseFilterStage(dng_host& host, wz_pipe& pipe, const wz_negative& negative,
                              const wz_denoise_params& params,
                              std::shared_ptr<const wz_local_correction_masks> masks = nullptr);

// What the caller adds for the cached form: the render's masks of local
// corrections (null without them), and with a key the area the result
// covers and what tells the caller's sub-pipes apart beyond the cache's own
// digest.
struct wz_denoise_cache_request {
  std::shared_ptr<const wz_local_correction_masks> fMasks;
  const dng_digest16* fKey = nullptr;
  dng_int_rect fArea;
};

// Camera to linear wide-gamut RGB, the space the noise reduction judges
// colour in; none for negatives that are not three-colour.
dng_matrix DenoiseCameraToRendering(dng_host& host, wz_negative& negative, const wz_adjust_params& settings);

// Appends the noise reduction for the settings and the render (nothing for
// older processes, mode 1, the bypass flag or nothing to reduce); false when
// nothing was appended. With a key, and caching allowed by the settings,
// everything in the pipe so far (the stages just appended included) moves
// into the sub-pipe of a cache stage that becomes the pipe's only stage.
bool AppendDenoiseStages(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_params& settings,
                         const wz_denoise_request& request, real64 noiseScale, const dng_matrix& cameraToRendering,
                         const wz_denoise_cache_request& cache = {});
