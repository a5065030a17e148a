// The legacy fill-light stages: a per-pixel gain looked up from a smoothed
// brightness mask, on 16-bit tiles in fixed point or on float tiles.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "raw/pipe/wz_local_white_balance.h"
#include "raw/pipe/wz_pipe_stage.h"
#include "raw/stages/wz_fill_light.h"

class dng_host;
class dng_image;
class wz_params;
class wz_pipe;

// How far the mask smoothing reaches: 0.02 of the grey image's larger side.
real64 FillLightSmoothWidth(const dng_int_rect& bounds);
// The area of the grey image that smoothing `area` reads.
dng_int_rect FillLightSmoothArea(const dng_int_rect& area, const dng_int_rect& bounds);
// Smooths `area` of the one-plane float grey image into destination.
void FillLightSmoothImage(dng_host& host, const dng_image& grey, dng_image& destination, const dng_int_rect& area);

// The mask is one plane over the render's area, 16-bit unsigned or float
// (0..1); other types are refused.
class wz_stage_fill_light : public wz_pipe_stage {
 public:
  wz_stage_fill_light(std::shared_ptr<const dng_image> mask, const dng_1d_function& gain);

  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  std::shared_ptr<const dng_image> fMask;
  wz_fill_light_gains16 fGains;
};

// The float form; without a mask every gain is 1. With masks, the local
// exposure corrections (kind 0) multiply the gain by 2^(4 m) where they
// reach.
class wz_stage_fill_light_32 : public wz_pipe_stage {
 public:
  static constexpr uint32 kLocalKind = 0;
  wz_stage_fill_light_32(std::shared_ptr<const dng_image> mask, const dng_1d_function& gain,
                         std::optional<wz_local_correction_masks> masks = std::nullopt);

  void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  std::shared_ptr<const dng_image> fMask;
  std::vector<real32> fGains;
  std::optional<wz_local_correction_masks> fMasks;
};

// Appends the fill-light stage for FillLight, exposure and recovery stops
// with the given mask, or nothing when none is asked for; returns whether a
// stage was appended. Masks that set local exposure take the float form
// (whose mask may then be absent); otherwise the 16-bit form, which needs
// the mask.
bool AppendStage_FillLight(dng_host& host, wz_pipe& pipe, const wz_params& params, real64 exposure, real64 recovery,
                           std::shared_ptr<const dng_image> mask, const wz_local_correction_masks* masks = nullptr);
