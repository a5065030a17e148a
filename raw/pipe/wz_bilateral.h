// Edge-preserving smoothing of one float plane through a bilateral grid: the
// image is splatted into a coarse grid (both spatial axes reduced by 2^L, 16
// intensity bins), the grid is blurred, and the result is sliced back at
// full resolution guided by the unfiltered image.
#pragma once

#include <vector>

#include "dng/foundation/dng_rect.h"
#include "raw/pipe/wz_pipe_stage.h"
#include "raw/stages/wz_gaussian_weights.h"

class dng_host;
class dng_image;

// The reduction level of a spatial width: 2, one more for every k = 3, 4, ...
// while width / 2^k >= 3; at most 16.
uint32 BilateralLevel(real64 spatialWidth);
dng_int_rect BilateralGridArea(int32 factor, real64 spatialWidth, const dng_int_rect& area);
// The full-resolution area that filtering `area` reads, inside the bounds.
dng_int_rect BilateralSourceArea(const dng_int_rect& area, const dng_int_rect& imageBounds, real64 spatialWidth);

// Splats image tiles into 32-plane grid tiles: per bin the weighted sum of
// values (planes 0-15), then the sum of weights (16-31).
class wz_stage_bilateral_downsample_3D : public wz_pipe_stage {
 public:
  explicit wz_stage_bilateral_downsample_3D(uint32 level);
  dng_int_rect SrcArea(const dng_int_rect& gridArea) override;
  dng_int_rect DstArea(const dng_int_rect& imageArea) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override;

 private:
  uint32 fLevel;
  std::vector<real32> fBlocks[8];
};

// Blurs the grid: spatially with a Gaussian of spatialWidth cells, then
// across the bins with one of rangeWidth bins.
class wz_stage_bilateral_blur : public wz_pipe_stage {
 public:
  wz_stage_bilateral_blur(uint32 planes, real64 spatialWidth, real64 rangeWidth);
  uint32 SpatialRadius() const { return fSpatialRadius; }
  uint32 RangeRadius() const { return fRangeRadius; }
  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override;

 private:
  // The weights come first: the radii's initialisers fill them.
  real32 fSpatialWeights[33] = {}, fRangeWeights[33] = {};
  uint32 fSpatialRadius, fRangeRadius;
  std::vector<real32> fBlocks[8];
};

void AppendStage_BilateralBlur(dng_host& host, wz_pipe& pipe, uint32 planes, real64 spatialWidth, real64 rangeWidth);

// Slices grid tiles back to image tiles, guided by the image being filtered.
class wz_stage_bilateral_upsample : public wz_pipe_stage {
 public:
  wz_stage_bilateral_upsample(const dng_image& guide, uint32 level);
  dng_int_rect SrcArea(const dng_int_rect& imageArea) override;
  dng_int_rect DstArea(const dng_int_rect& gridArea) override;
  dng_int_point SrcTileSize(const dng_int_point& tileSize, const dng_int_rect& dstArea) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override;

 private:
  const dng_image& fGuide;
  uint32 fLevel;
  std::vector<real32> fBlocks[8];
};

// Filters `area` of a one-plane float image into destination, with spatial
// width s (pixels) and range width r (of 0..1).
void BilateralFilter(dng_host& host, const dng_image& source, dng_image& destination, const dng_int_rect& area,
                     real64 spatialWidth, real64 rangeWidth);
