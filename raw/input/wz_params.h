// The settings of one render: the adjustment settings, the crop, the output
// options and the render block that the render set-up and the noise stages
// read.
#pragma once

#include <cstdint>

#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_crop_params.h"
#include "raw/input/wz_tone_curve.h"

struct wz_output_sharpen_settings {
  uint8_t fEnabled = 0;
  int32_t fMedium = 0;  // 0 screen, 1 matte paper, 2 glossy paper
  int32_t fAmount = 1;  // 0 low, 1 standard, 2 high
  bool operator==(const wz_output_sharpen_settings&) const = default;
};

// The output sharpen's full parameter record, as a device makes it or the
// render block stores it (thresholds and ramp points in 1/255; the stage
// uses the second ramp group).
struct wz_output_sharpen_params {
  double fAmount1 = 0.0;  // 0: no output sharpening
  double fSigma1 = 1.0;
  int32_t fThreshold = 0;
  int32_t fReserved = 0;
  double fBlend = 0.0;
  double fSigma2 = 1.0;
  uint8_t fRamp[2][4] = {{0, 0, 255, 255}, {0, 0, 255, 255}};
  double fAmount2 = 0.0;

  bool IsOff() const { return fAmount1 == 0.0; }
  bool operator==(const wz_output_sharpen_params&) const = default;
};

struct wz_output_options {
  double fScale = 1.0;
  double fResolution = 240.0;
  int32_t fResolutionUnit = 1;  // 1 per inch, 2 per centimetre
  uint8_t fReducedRender = 0;
  uint8_t fAllowLevels = 1;
  uint8_t fQuick = 0;
  uint8_t fDetail = 0;
  int32_t fOutputKind = 0;
  int32_t fBitDepth = 8;  // 16 or other
  uint8_t fSmallTables = 0;
  wz_output_sharpen_settings fSharpen;
  // What the output shows of its clipping: warning colours over clipped
  // shadows and highlights, or a mask of one of them.
  uint8_t fShadowWarning = 0, fHighlightWarning = 0, fShadowMask = 0, fHighlightMask = 0;
  // The output adjustments, applied after the development: 0 brightness and
  // 1 contrast (-100..100), 2 "OutputClarity", 3 "OutputVibrance", 4 to 10
  // the parametric curve's shadows, darks, lights, highlights and three
  // splits, 11 to 18, 19 to 26 and 27 to 34 the hue, saturation and
  // luminance of the eight colours; with their point curve (null: none).
  // The defaults leave the output as it is.
  static constexpr int32_t kAdjustments = 35;
  int32_t fAdjust[kAdjustments] = {0, 0, 0, 0, 0, 0, 0, 0, 25, 50, 75};
  wz_tone_curve fToneCurve;

  // The resolution in pixels per inch, whatever the unit it is kept in.
  double ResolutionPerInch() const { return fResolutionUnit == 2 ? fResolution * 2.54 : fResolution; }
  bool operator==(const wz_output_options&) const = default;
};

class wz_params {
 public:
  wz_adjust_params fAdjust;
  wz_crop_params fCrop;
  wz_output_options fOutput;
  int32_t fColorSpaceKind = 5;  // sRGB
  int32_t fAltColorSpaceKind = 0;

  // The render block.
  uint8_t fParamPreview[kWZAdjustParamCount] = {};
  uint8_t fAnalysisRender = 0;
  uint8_t fRenderOption = 0;  // among its effects: no output sharpening
  uint8_t fVignettePreview[4] = {};
  wz_output_sharpen_params fOutputSharpen;
  uint8_t fSkipUserCurves = 0, fSkipBaseCurve = 0, fNoBlackHandling = 0, fToneMapOnly = 0;

  // The noise values.
  uint8_t fAllowCaching = 1;
  uint8_t fNoiseOutput = 0;
  uint8_t fNoDenoiseCache = 0;
  uint32_t fNoiseMode = 0;  // 0..5
  uint8_t fBypass = 0;
  int32_t fCorrectionCount = -1;

  explicit wz_params(int32_t defaultsKind = wz_defaults_raw) : fAdjust(defaultsKind) {}
};
