#include "raw/stages/wz_denoise_params.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/files/dng_color_spec.h"
#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_color_spaces.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_tone.h"
#include "raw/stages/wz_blur.h"
#include "raw/stages/wz_noise_profiles.h"
#include "raw/stages/wz_stage_denoise.h"

namespace {

constexpr int32 kLocalLuminanceNoise = 13;
constexpr real64 kReferenceBaselineNoise = 0.8;

real64 Unit(const wz_params& p, const char* name) {
  const int32 v = p.fAdjust.Get(wz_adjust_param_index_of(name));
  return v == kWZUnsetValue ? 0.0 : std::clamp(v * 0.01, 0.0, 1.0);
}

bool Previewed(const wz_params& p, const char* name) { return p.fParamPreview[wz_adjust_param_index_of(name)] != 0; }

real64 Lerp(real64 a, real64 b, real64 t) { return a + (b - a) * t; }

real64 Ratio(const dng_unsigned_rational& r) { return r.d == 0 ? 0.0 : real64(r.n) / real64(r.d); }

}  // namespace

dng_digest16 wz_local_corrections_digest(const wz_params& settings, int32 kind) {
  dng_md5_printer md5;
  for (const std::vector<wz_local_correction>& list : settings.fAdjust.fLocal.fList)
    for (const wz_local_correction& c : list) {
      if (kind >= 0 && !c.Sets(kind)) continue;
      md5.Process(&c.fKinds, sizeof c.fKinds);
      md5.Process(c.fValues, sizeof c.fValues);
      const uint8 active = c.fActive;
      md5.Process(&active, 1);
    }
  md5.Process(&settings.fCorrectionCount, sizeof settings.fCorrectionCount);
  return md5.Result();
}

namespace {

void BuildYCC(real64 wR, real64 wG, real64 wB, dng_matrix& ycc, dng_matrix& inverse) {
  const real64 sum = wR + wG + wB;
  wR /= sum;
  wG /= sum;
  wB /= sum;
  ycc = dng_matrix_3by3(wR, wG, wB, 0.5, 0.5 * wG / (wR - 1.0), 0.5 * wB / (wR - 1.0), 0.5 * wR / (wB - 1.0),
                        0.5 * wG / (wB - 1.0), 0.5);
  inverse = dng_matrix_invert(ycc);
}

}  // namespace

bool wz_negative_is_raw(const wz_negative& negative) {
  return (negative.SourceKind() == wz_source_maker_raw || negative.SourceKind() == wz_source_dng) &&
         !negative.IsRendered();
}

std::unique_ptr<wz_noise_flatten_function> MakeNoiseReductionCurve(const wz_negative& negative,
                                                                   std::vector<dng_noise_function>& functions,
                                                                   dng_noise_function& chosen, real64 scale) {
  const dng_noise_profile profile = wz_negative_is_raw(negative)
                                        ? ReferenceNoiseProfile(negative, kReferenceBaselineNoise)
                                        : MakeDefaultNoiseProfile(100);
  functions.clear();
  for (uint32 i = 0; i < profile.FunctionCount(); ++i) {
    const dng_noise_function& f = profile.NoiseFunction(i);
    functions.emplace_back(f.Scale() * scale, f.Offset() * scale * scale);
  }
  if (functions.empty()) dng_throw_program_error("no noise function for noise reduction");
  real64 best = -1.0;
  for (const dng_noise_function& f : functions) {
    const real64 n = wz_noise_flatten_function(f).Normalization();
    if (n > best) {
      best = n;
      chosen = f;
    }
  }
  return std::make_unique<wz_noise_flatten_function>(chosen);
}

void MakeFixedYCCMatrix(real64 blend, dng_matrix& ycc, dng_matrix& inverse) {
  BuildYCC(0.29 + 0.009 * blend, 0.71 - 0.123 * blend, 0.114 * blend, ycc, inverse);
}

void MakeOptimizedYCCMatrix(uint32 colorChannels, const dng_matrix& cameraToRendering, real64 blend, dng_matrix& ycc,
                            dng_matrix& inverse) {
  if (colorChannels < 3)
    dng_throw_program_error("wz_denoise_params::MakeOptimizedYCCMatrix () requires negative with >= 3 color channels.");
  if (colorChannels == 3) {
    try {
      // The camera's own weights of a neutral mix, so that Y follows what
      // the sensor sees.
      dng_matrix row(1, 3);
      row[0][0] = 0.25;
      row[0][1] = 0.5;
      row[0][2] = 0.25;
      const dng_matrix w = dng_matrix_multiply(row, dng_matrix_invert(cameraToRendering));
      const real64 a = std::max(w[0][0], 0.01), b = std::max(w[0][1], 0.01), c = std::max(w[0][2], 0.01);
      BuildYCC(0.29 + (a - 0.29) * blend, 0.71 + (b - 0.71) * blend, c * blend, ycc, inverse);
      return;
    } catch (const dng_exception&) {
    }
  }
  MakeFixedYCCMatrix(blend, ycc, inverse);
}

wz_denoise_params::wz_denoise_params(const wz_negative& negative, const wz_params& settings,
                                     const wz_denoise_request& request, real64 noiseScale,
                                     const dng_matrix& cameraToRendering)
    : fNoiseScale(noiseScale) {
  const uint32 channels = negative.ColorChannels();
  fLumAmount = Unit(settings, "LuminanceSmoothing");
  fColorAmount = channels == 1 ? 0.0 : Unit(settings, "ColorNoiseReduction");
  fCropArea = negative.CropAreaForLevel(0);
  fRenderScale = std::min(request.fScale, 1.0);
  const real64 originalH = Ratio(negative.OriginalDefaultCropSizeH());
  const real64 originalV = Ratio(negative.OriginalDefaultCropSizeV());
  if (originalH > 0.0 && originalV > 0.0)
    fSizeScale = std::min(std::sqrt(fCropArea.Width() / originalH * (fCropArea.Height() / originalV)), 1.0);
  fLevel = request.fLevel;
  fMode = settings.fNoiseMode;
  fDetailMode = fMode == 0 ? (request.fFullResolution ? 1 : 0) : (fMode % 2 == 1 ? 1 : 0);
  fGreyPreviewOf = {Previewed(settings, "LuminanceSmoothing"), Previewed(settings, "LuminanceNoiseReductionDetail"),
                    Previewed(settings, "LuminanceNoiseReductionContrast")};
  fGreyPreview = fGreyPreviewOf[0] || fGreyPreviewOf[1] || fGreyPreviewOf[2];
  fNoiseOutput = settings.fNoiseOutput != 0;
  fHasLocal = settings.fAdjust.HasLocalCorrectionOf(kLocalLuminanceNoise);
  fLocalDigest = wz_local_corrections_digest(settings, kLocalLuminanceNoise);
  fLumOn = fLumAmount > 0.0 || fHasLocal || fGreyPreview;
  fColorOn = fColorAmount > 0.0 || fGreyPreview;
  if (!AnyOn()) return;
  if (fMode == 1) {
    fLumOn = fColorOn = false;
    return;
  }

  const bool raw = wz_negative_is_raw(negative);
  fCurve = MakeNoiseReductionCurve(negative, fNoiseFunctions, fNoiseFunction, fNoiseScale);
  if (raw && channels == 3)
    MakeOptimizedYCCMatrix(channels, cameraToRendering, fLumaWeightBlend, fYCC, fYCCInverse);
  else
    MakeFixedYCCMatrix(fLumaWeightBlend, fYCC, fYCCInverse);

  // How strongly each luminance-chroma plane carries the camera's noise.
  std::array<real64, 3> h{1.0, 1.0, 1.0};
  if (channels > 1 && cameraToRendering.Rows() == 3 && cameraToRendering.Cols() == channels) {
    const dng_matrix p = dng_matrix_multiply(fYCC, cameraToRendering);
    for (uint32 i = 0; i < 3; ++i) {
      real64 s = 0.0;
      for (uint32 j = 0; j < p.Cols(); ++j) s += p[i][j] * p[i][j];
      h[i] = std::sqrt(s);
    }
    h[0] = std::sqrt(h[1] * h[2]);
    const real64 smallest = *std::min_element(h.begin(), h.end());
    if (smallest > 0.0)
      for (real64& v : h) v /= smallest;
  }

  const real64 n = fCurve->Normalization();
  const real64 k = std::ldexp(1.0, -int32(fLevel));

  real64 r = 12.0;
  if (raw) {
    std::vector<dng_noise_function> unscaled;
    dng_noise_function f;
    const real64 m = *std::max_element(h.begin(), h.end()) *
                     MakeNoiseReductionCurve(negative, unscaled, f, 1.0)->Normalization() * 65535.0;
    r = m <= 2000.0 ? Lerp(6.0, 24.0, std::clamp((m - 200.0) / 1800.0, 0.0, 1.0))
                    : Lerp(24.0, 36.0, std::clamp((m - 2000.0) / 8000.0, 0.0, 1.0));
  }
  fChromaSigma = r * 0.5 * fSizeScale * k;
  fChromaSpatial = -1.0 / ((2.0 * fChromaSigma) * (2.0 * fChromaSigma));
  const uint32 taps = uint32(std::lround(4.0 * fChromaSigma));
  std::vector<int16> kernel(taps + 1);
  fChromaRadius = std::max<uint32>(1, MakeGaussianKernel16(kernel.data(), taps, fChromaSigma));
  fChromaDetail = dng_function_GammaEncode_sRGB().Evaluate(Unit(settings, "ColorNoiseReductionDetail"));

  const real64 x = n * fRenderScale * fSizeScale * k;
  const bool reduced = fMode == 2 || fMode == 3 || (fMode == 0 && !request.fFullResolution);
  if (raw && reduced && x < 150.0 / 65535.0 && !fGreyPreview) {
    fLumOn = fColorOn = false;
    return;
  }

  fColorSigma = raw ? 2.0 * fColorAmount * n * std::sqrt(fSizeScale * k)
                    : fColorAmount * (2500.0 / 65535.0) * std::sqrt(0.5 * fSizeScale * k);
  for (uint32 i = 0; i < 3; ++i) {
    const real64 s = fColorSigma * h[i];
    // Without colour reduction there is no range to weigh by.
    fChromaRange[i] = s > 0.0 ? -1.0 / (s * s) : 0.0;
  }

  if (!request.fFullResolution || fDetailMode == 1) {
    const real64 w = Unit(settings, "ColorNoiseReductionDetail");
    fRankStrength = uint32(std::clamp(std::round(1024.0 - 768.0 * std::clamp(2.0 * w - 1.0, 0.0, 1.0)), 256.0, 1024.0));
    const real64 z0 = (1.25 - w) * 0.5 * n * 65535.0;
    fHighPassSigma = {z0 * h[1], z0 * h[2]};
    for (uint32 i = 0; i < 2; ++i)
      fHighPassCoef[i] = fHighPassSigma[i] > 0.0 ? -1.0 / (fHighPassSigma[i] * fHighPassSigma[i]) : 0.0;
  }

  if (fLumOn) {
    fSimpleEdges = ((fMode == 0 || fMode == 2) && !request.fFullResolution) || fMode == 4;
    const real64 detail = Unit(settings, "LuminanceNoiseReductionDetail");
    real64 e;
    if (raw)
      e = detail <= 0.5 ? 2.0 - 2.0 * detail : 1.5 - detail;
    else
      e = detail <= 0.5 ? (4000.0 - 3000.0 * 2.0 * detail) / 65535.0
                        : (1000.0 - 750.0 * (2.0 * detail - 1.0)) / 65535.0;
    real64 sigma = e * 65535.0 * std::sqrt(fSizeScale * k);
    if (raw) sigma *= n;
    const real64 c =
        fLumAmount <= 0.25 ? 2.0 * fLumAmount : 0.5 + 0.5 * std::clamp((fLumAmount - 0.25) / 0.75, 0.0, 1.0);
    const real64 y = Unit(settings, "LuminanceNoiseReductionContrast");
    const real64 d = y <= 0.5 ? 1.0 - y : 0.5 - 0.5 * std::clamp(2.0 * y - 1.0, 0.0, 1.0);
    constexpr real64 kWeights[4] = {1.0, 0.43, 0.21, 0.12};
    const real64 smooth[4] = {c, c + 0.33 * (d - c), c + 0.66 * (d - c), d};
    for (uint32 i = 0; i < 4; ++i) {
      const real64 t = kWeights[i] * sigma;
      fEdgeHigh.push_back(real32(4.0 * t * 1.414));
      fEdgeLow.push_back(real32(4.0 * t));
      fLumRange.push_back(real32(-1.0 / ((5.0 * t) * (5.0 * t))));
      fSmoothFactor.push_back(real32(smooth[i]));
    }
  }
}

dng_digest16 wz_denoise_params::Fingerprint() const {
  dng_md5_printer md5;
  auto put = [&](const auto& v) { md5.Process(&v, sizeof v); };
  put(fVersion);
  put(fLumAmount);
  put(fColorAmount);
  put(fLumaWeightBlend);
  const int32 crop[4] = {fCropArea.t, fCropArea.l, fCropArea.b, fCropArea.r};
  put(crop);
  put(fRenderScale);
  put(fSizeScale);
  put(fLevel);
  put(fMode);
  put(uint8(fDetailMode + 1));
  put(fNoiseScale);
  for (const std::vector<real32>* v : {&fEdgeHigh, &fEdgeLow, &fLumRange, &fSmoothFactor}) {
    put(uint32(v->size()));
    for (real32 x : *v) put(x);
  }
  put(fLocalDigest);
  return md5.Result();
}

// ---- the luminance-chroma matrix stage

wz_stage_matrix_offset::wz_stage_matrix_offset(const dng_matrix& matrix, uint32 mode)
    : wz_stage_matrix3by3(matrix), fMode(mode) {
  if (mode != 1 && mode != 2) dng_throw_program_error("matrix offset mode must be 1 or 2");
}

void wz_stage_matrix_offset::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  if (area.IsEmpty()) return;
  if (!buffer.IsSigned()) dng_throw_program_error("matrix offset stage given unsigned samples");
  dng_pixel_buffer& b = buffer.fBuffer;
  gWZRawKernelTable.ApplyColorMatrixS16(b.DirtyPixel_T<int16>(area.t, area.l, 0),
                                        b.DirtyPixel_T<int16>(area.t, area.l, 1),
                                        b.DirtyPixel_T<int16>(area.t, area.l, 2), area.Height(), area.Width(),
                                        b.fRowStep, Coefficients(), Shift(), fMode);
}

void wz_stage_matrix_offset::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  dng_pixel_buffer& b = buffer.fBuffer;
  const dng_matrix& m = Matrix();
  real32 c[9];
  for (uint32 i = 0; i < 9; ++i) c[i] = real32(m[i / 3][i % 3]);
  const real32 in = fMode == 2 ? 0.5f : 0.0f, out = fMode == 1 ? 0.5f : 0.0f;
  for (int32 r = area.t; r < area.b; ++r) {
    real32* p0 = b.DirtyPixel_T<real32>(r, area.l, 0);
    real32* p1 = b.DirtyPixel_T<real32>(r, area.l, 1);
    real32* p2 = b.DirtyPixel_T<real32>(r, area.l, 2);
    for (uint32 i = 0; i < area.Width(); ++i) {
      const real32 x = p0[i], y = p1[i] - in, z = p2[i] - in;
      p0[i] = std::clamp(c[0] * x + c[1] * y + c[2] * z, 0.0f, 1.0f);
      p1[i] = std::clamp(c[3] * x + c[4] * y + c[5] * z + out, 0.0f, 1.0f);
      p2[i] = std::clamp(c[6] * x + c[7] * y + c[8] * z + out, 0.0f, 1.0f);
    }
  }
}

void AppendStage_MatrixOffset(wz_pipe& pipe, const dng_matrix& matrix, uint32 mode) {
  pipe.AppendStage(new wz_stage_matrix_offset(matrix, mode), true);
}

namespace {

wz_denoise_stage_params DenoiseStageParams(const wz_denoise_params& params) {
  wz_denoise_stage_params s;
  s.lumOn = params.fLumOn;
  s.colorOn = params.fColorOn;
  s.simpleEdges = params.fSimpleEdges;
  s.edgeHigh = params.fEdgeHigh;
  s.edgeLow = params.fEdgeLow;
  s.lumRange = params.fLumRange;
  s.smoothFactor = params.fSmoothFactor;
  s.chromaRadius = params.fChromaRadius;
  s.chromaSpatial = params.fChromaSpatial;
  for (uint32 i = 0; i < 3; ++i) s.chromaRange[i] = params.fChromaRange[i];
  s.chromaDetail = params.fChromaDetail;
  // Zero strength or coefficients leave the chroma detail band off.
  s.rankStrength = params.fRankStrength;
  for (uint32 i = 0; i < 2; ++i) s.highPassCoef[i] = params.fHighPassCoef[i];
  for (uint32 i = 0; i < 3; ++i) s.greyPreview[i] = params.fGreyPreviewOf[i];
  s.noiseOutput = params.fNoiseOutput;
  s.digest = params.Fingerprint();
  return s;
}

}  // namespace

void AppendDenoiseFilterStage(dng_host&, wz_pipe& pipe, const wz_negative&, const wz_denoise_params& params,
                              std::shared_ptr<const wz_local_correction_masks> masks) {
  AppendStage_Denoise(pipe, DenoiseStageParams(params), std::move(masks));
}

dng_matrix DenoiseCameraToRendering(dng_host& host, wz_negative& negative, const wz_adjust_params& settings) {
  if (negative.ColorKind() != 3) return dng_matrix();
  const std::unique_ptr<dng_color_spec> spec = negative.MakeColorSpec(host, settings);
  if (!spec || spec->CameraToPCSMatrix().Cols() != 3) return dng_matrix();
  return dng_matrix_multiply(dng_space_ProPhoto_Linear::Get().MatrixFromPCS(), spec->CameraToPCSMatrix());
}

bool AppendDenoiseStages(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_params& settings,
                         const wz_denoise_request& request, real64 noiseScale, const dng_matrix& cameraToRendering,
                         const wz_denoise_cache_request& cache) {
  if (settings.fBypass) return false;
  wz_params copy = settings;
  if (settings.fNoiseOutput) copy.fAdjust.Set(wz_adjust_param_index_of("LuminanceSmoothing"), 100);
  if (copy.fAdjust.fProcessVersion.Code() < 0x05070000u) return false;
  if (copy.fNoiseMode > 5) dng_throw_program_error("noise-reduction mode out of range");
  if (copy.fNoiseMode == 1) return false;
  const wz_denoise_params params(negative, copy, request, noiseScale, cameraToRendering);
  if (!params.AnyOn() || !params.fCurve) return false;

  // Built in a pipe of their own so that, when cached, the pipe's earlier
  // stages and these move into the sub-pipe together.
  wz_pipe stages;
  auto curve = std::make_unique<wz_stage_1d_table>();
  curve->Initialize(host, *params.fCurve, 3);
  stages.AppendStage(curve.release(), true);
  AppendStage_MatrixOffset(stages, params.fYCC, 1);
  AppendDenoiseFilterStage(host, stages, negative, params, cache.fMasks);
  if (!settings.fNoiseOutput) {
    AppendStage_MatrixOffset(stages, params.fYCCInverse, 2);
    auto inverse = std::make_unique<wz_stage_1d_table>();
    inverse->Initialize(host, dng_1d_inverse(*params.fCurve), 3);
    stages.AppendStage(inverse.release(), true);
  }
  pipe.TakeStages(stages);

  if (!cache.fKey || !settings.fAllowCaching || settings.fNoDenoiseCache) return true;
  const wz_denoise_stage_params stageParams = DenoiseStageParams(params);
  const dng_image* source = negative.PyramidImage(request.fLevel);
  const bool floatPixels = source && source->PixelType() == ttFloat;
  auto sub = std::make_unique<wz_pipe>();
  sub->TakeStages(pipe);
  pipe.AppendStage(new wz_denoise_cache_stage(host.Allocator(), int32(request.fLevel), std::move(sub), cache.fArea,
                                              floatPixels, host, negative, settings.fAdjust, *cache.fKey, stageParams),
                   true);
  return true;
}
