// Reducing images by whole factors (each output pixel the mean of its block)
// and the pyramids of such reductions that local adjustments work on.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_image.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;

// Unlike the resampler's float-only pyramid stage, this one also works on
// 16-bit tiles and maps source areas to whole blocks only.
class wz_stage_block_reduce : public wz_pipe_stage {
 public:
  // factors: vertical, horizontal, each at least 1 (program error otherwise).
  wz_stage_block_reduce(const dng_int_point& factors, uint32 planes);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  // Truncates, so a partial block at the right or bottom edge is dropped.
  dng_int_rect DstArea(const dng_int_rect& srcArea) override;
  void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) override;
  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;
  void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override;

 private:
  int32 fFactorV, fFactorH;
};

// Renders levels firstLevel .. of the pyramid of the source's level0Area
// (level-0 pixel p is source pixel p + offset): level i is reduced 2^i
// times, its rectangle the previous one halved with the size rounded up. Stops after a level one
// pixel wide or high, or at levelLimit levels, and returns the level count.
// images (and areas when given) receive entry i for every rendered level;
// margins, when given, grow level i's image by margins[i] on every side.
// Levels rendered before a failure stay in images.
uint32 BuildReducedImages(dng_host& host, const dng_image& source, const dng_int_rect& level0Area,
                          const dng_int_point& offset, uint32 pixelType, uint32 firstLevel, uint32 levelLimit,
                          std::vector<std::unique_ptr<dng_image>>& images, const std::vector<int32>* margins,
                          std::vector<dng_int_rect>* areas, uint32 threadCount);

// Destination pixel p over the area receives source pixel p - offset.
void CopyImageWithOffset(dng_host& host, const dng_image& source, dng_image& destination, const dng_int_point& offset,
                         const dng_int_rect& area);
void CopyImageWithOffsetToBounds(dng_host& host, const dng_image& source, dng_image& destination,
                                 const dng_int_point& offset);
