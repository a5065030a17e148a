// The per-colour hue, saturation and luminance adjustments and vibrance on
// float RGB tiles, worked on each pixel's (min, max, hue, range) form.
#pragma once

#include <array>
#include <span>

#include "dng/foundation/dng_types.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/pipe/wz_local_white_balance.h"
#include "raw/pipe/wz_pipe_stage.h"

class wz_params;
class wz_pipe;

// Hue-indexed tables of 72 entries (every 5 degrees) plus two that repeat
// the first two, as the hue kernels read them.
inline constexpr uint32 kHSLTableSteps = 72;
using wz_hsl_table = std::array<real32, kHSLTableSteps + 2>;

// The eight values interpolated linearly between their hue angles, wrapping
// around 360 degrees.
wz_hsl_table SampleHueCurve(const wz_hue_curve& curve);
// The new hue (in sextants) of every table hue: each colour point moves by
// its adjustment times max(30, 0.9 x the distance to the neighbour it moves
// towards) degrees at full strength. Kept non-negative by adding 6
// throughout when needed.
wz_hsl_table MakeHueShiftTable(const wz_hue_curve& curve);

struct wz_hsl_tuner_settings {
  wz_hue_curve hue, saturation, luminance;  // values in -1..1
  bool hasHSL = false;
  real32 vibrance = 0.0f;  // -1..1
};

// The settings' curves and vibrance (beyond -100..100 acts as the bound).
wz_hsl_tuner_settings ReadHSLTunerSettings(const wz_params& params);

class wz_stage_HSLTuner : public wz_pipe_stage {
 public:
  explicit wz_stage_HSLTuner(const wz_hsl_tuner_settings& settings);
  // With the local brightness (processes up to 5.7) and contrast
  // corrections applied to each pixel's min and max about the pivot, and
  // the local saturation added to the saturation curve's amount.
  wz_stage_HSLTuner(const wz_hsl_tuner_settings& settings, const wz_process_version& version,
                    wz_local_correction_masks masks, real32 pivot);

  void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& imageArea, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

  bool HasHSL() const { return fHasHSL; }
  bool HasLocal() const { return fLocalBrightness || fLocalContrast || fLocalSaturation; }
  bool HasLocalSaturation() const { return fLocalSaturation; }
  real32 Vibrance() const { return fVibrance; }
  const wz_hsl_table& HueTable() const { return fHueTable; }
  const wz_hsl_table& SaturationTable() const { return fSaturationTable; }
  const wz_hsl_table& LuminanceTable() const { return fLuminanceTable; }

 private:
  bool fHasHSL;
  real32 fVibrance;
  uint32 fStripBytes = 0;  // per plane
  wz_local_correction_masks fMasks{wz_local_corrections(), nullptr};
  bool fLocalBrightness = false, fLocalContrast = false, fLocalSaturation = false;
  uint32 fContrastKind = 9;
  real32 fPivot = 0.18f;
  wz_hsl_table fHueTable{}, fSaturationTable{}, fLuminanceTable{};
};

// Appends the tuner when a curve or the vibrance is set, or (with masks) a
// local brightness or contrast correction; false when nothing was appended.
bool AppendStage_HSLTuner(wz_pipe& pipe, const wz_params& params);
bool AppendStage_HSLTuner(wz_pipe& pipe, const wz_params& params, const wz_local_correction_masks& masks, real32 pivot);

// The output adjustments' own tuner, from their run of integers: vibrance
// at index 3, the eight hue values from 11, saturation from 19, luminance
// from 27 (a shorter run counts as 0 beyond its end).
wz_hsl_tuner_settings ReadOutputHSLTunerSettings(std::span<const int32> outputAdjustments);
bool AppendStage_OutputHSLTuner(wz_pipe& pipe, std::span<const int32> outputAdjustments);

// Local colour toning on float tiles: where the painted or gradient
// corrections set a blue-yellow or magenta-green amount, each channel is
// bent towards that colour; elsewhere the tile is left as it is.
class wz_stage_LocalColorToning : public wz_pipe_stage {
 public:
  static constexpr uint32 kBlueYellow = 18, kMagentaGreen = 19;

  explicit wz_stage_LocalColorToning(wz_local_correction_masks masks);

  void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& imageArea, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  wz_local_correction_masks fMasks;
  bool fLocalBlueYellow, fLocalMagentaGreen;
};

// Appends the stage when a correction sets either toning amount.
bool AppendStage_LocalColorToning(wz_pipe& pipe, const wz_local_correction_masks& masks);

// Grey renders: the local brightness (processes up to 5.7) and contrast
// corrections on the grey value through a curve about the midtone pivot;
// planes 1 and 2 become copies of plane 0 where it works.
class wz_stage_LuminanceTuner : public wz_pipe_stage {
 public:
  wz_stage_LuminanceTuner(const wz_process_version& version, wz_local_correction_masks masks, real32 pivot);

  void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& imageArea, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

  bool UsesBrightness() const { return fUsesBrightness; }
  uint32 ContrastKind() const { return fContrastKind; }
  bool HasLocal() const { return fLocalBrightness || fLocalContrast; }

 private:
  wz_local_correction_masks fMasks;
  bool fUsesBrightness;
  uint32 fContrastKind;
  bool fLocalBrightness, fLocalContrast;
  real32 fPivot;
};

// Appends the tuner when the settings hold a local brightness (older
// processes only) or contrast correction.
bool AppendStage_LuminanceTuner(wz_pipe& pipe, const wz_params& params, const wz_local_correction_masks& masks,
                                real32 pivot);
