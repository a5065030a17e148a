// The render stage that corrects the settings' red-eye areas: each area,
// placed in the rendered image's pixels, is corrected on a copy of the part
// of the tile it influences, with a margin for the correction's windows.
#pragma once

#include <memory>
#include <vector>

#include "raw/local/wz_redeye.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;
class wz_negative;
class wz_params;
class wz_pipe;
class wz_warp_transform;

// One area as the stage uses it.
struct wz_redeye_stage_area {
  // The area's ellipse goes through the transform (when given) in fractions
  // of the image, then into pixels of the bounds.
  wz_redeye_stage_area(const wz_redeye_area& area, const wz_warp_transform* transform, const dng_int_rect& bounds);

  wz_redeye_area fArea;  // centre and radii in pixels
  wz_redeye_correction_params fParams;
  // Where the area can change pixels; empty for an area outside the image.
  dng_int_rect fInfluence;
};

class wz_stage_redeye : public wz_pipe_stage {
 public:
  wz_stage_redeye(const wz_redeye_list& areas, const wz_warp_transform* transform, const dng_int_rect& bounds);
  ~wz_stage_redeye() override;

  const std::vector<wz_redeye_stage_area>& Areas() const { return fAreas; }

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) override;
  dng_int_rect DstArea(const dng_int_rect& srcArea) override;
  dng_int_point SrcTileSize(const dng_int_point& tileSize, const dng_int_rect& dstArea) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  std::vector<wz_redeye_stage_area> fAreas;
  std::unique_ptr<dng_memory_block> fBlocks[8];
};

// Nothing when the settings hold no red-eye area (or none of their texts
// parses); otherwise one stage over the image bounds, the areas placed
// through the settings' geometric corrections. True when it appended one.
bool AppendStage_RedEye(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_params& settings,
                        const dng_int_rect& bounds);
