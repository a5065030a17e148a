// The sharpening stages of the render pipe on 16-bit signed tiles.
#pragma once

#include <optional>
#include <vector>

#include "raw/pipe/wz_local_white_balance.h"
#include "raw/pipe/wz_pipe_stage.h"
#include "raw/stages/wz_output_sharpen.h"
#include "raw/stages/wz_sharpen_setup.h"

class dng_host;
class wz_params;
class wz_pipe;

// Capture sharpening of plane 0 (luminance) of YCC tiles, in place. In a
// preview mode the other planes are zeroed so the preview is grey.
class wz_stage_sharpen_2 : public wz_pipe_stage {
 public:
  wz_stage_sharpen_2(uint32 planes, const wz_sharpen2_plan& plan);

  const wz_sharpen2_plan& Plan() const { return fPlan; }

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  uint32 WorkPlanes() const { return fPlan.useEdgeMask ? 7 : 5; }

  wz_sharpen2_plan fPlan;
};

// Appends the luminance sharpen the settings ask for, or nothing; returns
// whether a stage was appended. baseline is the negative's baseline
// sharpness.
bool AppendStage_Sharpen2(dng_host& host, wz_pipe& pipe, uint32 planes, const wz_params& params, real64 baseline);

// Sharpening of 16-bit RGB tiles in place, in the gamma-1.8 encoding: an
// iterated deblur of the luminance, a detail band, a halo limiter, the edge
// mask and shadow and highlight protection, applied as a luminance gain.
// With masks, local sharpness corrections (outside the previews) sharpen
// more where positive; where negative the sharpening fades out by -0.5 and
// below that the pixel is blurred over a disc growing towards the plan's
// blur reach.
class wz_stage_sharpen_3 : public wz_pipe_stage {
 public:
  explicit wz_stage_sharpen_3(const wz_sharpen3_plan& plan,
                              std::optional<wz_local_correction_masks> masks = std::nullopt);

  const wz_sharpen3_plan& Plan() const { return fPlan; }

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  // Per pixel in reals where local values vary: the deblur passes, the
  // detail band and the combination.
  void ProcessLocal(dng_pixel_buffer& x, dng_pixel_buffer& s, const dng_pixel_buffer& local,
                    const dng_int_rect& tile) const;

  wz_sharpen3_plan fPlan;
  std::vector<int16> fEncode, fDecode;
  std::optional<wz_local_correction_masks> fMasks;
};

// Appends the RGB sharpen the settings ask for, or nothing; returns whether
// a stage was appended. levelScale is the scale of the rendered pyramid
// level, renderScale that of the render geometry.
// The masks render the local sharpness corrections; without them those
// corrections are left out.
bool AppendStage_Sharpen3(dng_host& host, wz_pipe& pipe, const wz_params& params, real64 baseline, real64 levelScale,
                          bool fullResolution, real64 renderScale, const wz_local_correction_masks* masks = nullptr);

// Output sharpening of 16-bit RGB tiles in place, in the gamma-1.8
// encoding: a thresholded unsharp step applied as a luminance gain, then a
// high-pass overlay that spares the darkest and brightest tones.
class wz_stage_output_sharpen : public wz_pipe_stage {
 public:
  explicit wz_stage_output_sharpen(const wz_output_sharpen_plan& plan);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  wz_output_sharpen_plan fPlan;
  uint32 fBorder = 0;
  // Indexed by the unsigned sample; hold signed samples.
  std::vector<int16> fEncode, fDecode;
};

// Appends the output sharpen the recipe asks for, or nothing (amount 0);
// returns whether a stage was appended.
bool AppendStage_OutputSharpen(dng_host& host, wz_pipe& pipe, const wz_output_sharpen_recipe& recipe);
