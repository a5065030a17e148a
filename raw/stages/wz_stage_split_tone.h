// Split toning (a tint for shadows and one for highlights, one cubic tone
// curve per RGB channel about a pivot set by the balance) and the grey mix
// of RGB by hue weights.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_types.h"
#include "raw/pipe/wz_pipe_stage.h"
#include "raw/stages/wz_stage_hsl_tuner.h"
#include "raw/stages/wz_tone_curve_family.h"

class wz_params;
class wz_pipe;

struct wz_split_tone_params {
  real64 fShadowHue = 0.0, fShadowSaturation = 0.0;  // degrees; 0..100
  real64 fHighlightHue = 0.0, fHighlightSaturation = 0.0;
  real64 fBalance = 0.0;  // -100..100
};

// The per-channel shadow slopes (at black) and highlight values (3 minus
// the slope at white), and the linear pivot the balance sets.
struct wz_split_tone_curves {
  std::array<real64, 3> fShadow{1.0, 1.0, 1.0};
  std::array<real64, 3> fHighlight{2.0, 2.0, 2.0};
  real64 fPivot = 0.0;

  static wz_split_tone_curves From(const wz_split_tone_params& params);
};

// x through the pivot map (the pivot to 0.5), the cubic through (0, 0) and
// (1, 1) with the channel's end slopes, and back.
class wz_split_tone_function : public dng_1d_function {
 public:
  wz_split_tone_function(real64 pivot, real64 shadow, real64 highlight)
      : fMap(pivot, 0.5), fShadow(shadow), fHighlight(highlight) {}
  real64 Evaluate(real64 x) const override;

 private:
  wz_div_map fMap;
  real64 fShadow, fHighlight;
};

class wz_stage_SplitTone : public wz_pipe_stage {
 public:
  explicit wz_stage_SplitTone(const wz_split_tone_curves& curves);
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
  const wz_split_tone_curves& Curves() const { return fCurves; }

 private:
  wz_split_tone_curves fCurves;
  std::array<std::vector<uint16>, 3> fTables;  // empty when the kernel computes the curve itself
};

// The five settings, with a previewed hue or balance showing its tint at
// full saturation; appends the stage when a saturation is not 0.
wz_split_tone_params ReadSplitToneParams(const wz_params& params);
bool AppendStage_SplitTone(wz_pipe& pipe, const wz_params& params);

// A grey-mixer slider (-100..100, beyond counts as the bound) to the weight
// of its colour (0 red .. 7 magenta): -100 gives -2, 0 the colour's natural
// weight n, 100 gives n + 2.25; and back.
real64 GrayMixerSliderToWeight(uint32 colour, real64 slider);
real64 GrayMixerWeightToSlider(uint32 colour, real64 weight);

class wz_stage_GrayMixer : public wz_stage_simple_32 {
 public:
  explicit wz_stage_GrayMixer(const wz_hsl_table& weights);
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;
  const wz_hsl_table& Weights() const { return fWeights; }

 private:
  wz_hsl_table fWeights;
};

wz_hsl_table GrayMixerWeights(const wz_params& params);
void AppendStage_GrayMixer(wz_pipe& pipe, const wz_params& params);
