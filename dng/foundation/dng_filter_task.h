// The area task that computes a destination image from neighbourhoods of a
// source image: per-thread scratch buffers and the get-process-put cycle.
// A subclass says which source area a destination area needs and how to
// compute one destination buffer from one source buffer.
#pragma once

#include <memory>

#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_pixel_buffer.h"

class dng_image;

class dng_filter_task : public dng_area_task {
 public:
  dng_filter_task(const dng_image& srcImage, dng_image& dstImage);

  virtual dng_int_rect SrcArea(const dng_int_rect& dstArea) { return dstArea; }
  virtual dng_int_point SrcTileSize(const dng_int_point& dstTileSize);
  virtual void ProcessArea(uint32 threadIndex, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer) = 0;

  void Start(uint32 threadCount, const dng_int_point& tileSize, dng_memory_allocator* allocator,
             dng_abort_sniffer* sniffer) override;
  void Process(uint32 threadIndex, const dng_int_rect& area, dng_abort_sniffer* sniffer) override;

 protected:
  const dng_image& fSrcImage;
  dng_image& fDstImage;
  uint32 fSrcPlane = 0;
  uint32 fSrcPlanes;
  uint32 fSrcPixelType;
  uint32 fDstPlane = 0;
  uint32 fDstPlanes;
  uint32 fDstPixelType;
  int32 fSrcRepeatV = 1;
  int32 fSrcRepeatH = 1;
  std::unique_ptr<dng_memory_block> fSrcBuffer[kMaxMPThreads];
  std::unique_ptr<dng_memory_block> fDstBuffer[kMaxMPThreads];
};

// Width in samples so that a row of them fills whole 16-byte units.
uint32 round_up_to_16_byte_multiple(uint32 width, uint32 pixelSize);
