/*
 * Sizes and lays out planar scratch buffers; both functions share one size formula, so a stage
 * that reserves with the first gets enough for the second.
 */
#include "raw/stages/wz_stage_scratch.h"

#include <algorithm>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_pipe.h"

uint32 ScratchPlanesBytes(const dng_int_point& size, uint32 planes, uint32 pixelType) {
  // Negative sides count as 0. Three signed 16-bit planes of 100 x 200 take 120000 bytes.
  const uint64 bytes =
      dng_checked_multiply(dng_checked_multiply(uint64(std::max(size.v, 0)), uint64(std::max(size.h, 0))),
                           uint64(planes) * (pixelType == ttFloat ? 4u : 2u));
  if (bytes > 0xFFFFFFC0ull) dng_throw_memory_full();
  return uint32(bytes);
}

dng_pixel_buffer ScratchPlanes(wz_pipe& pipe, uint32 threadIndex, const dng_int_rect& area, uint32 planes,
                               uint32 pixelType, const char* name) {
  dng_pixel_buffer b;
  b.fArea = area;
  b.fPlanes = planes;
  b.fColStep = 1;
  b.fRowStep = int32(area.Width());
  // Planes follow each other without gaps, matching the size computed above.
  b.fPlaneStep = int32(area.Width() * area.Height());
  b.fPixelType = pixelType;
  b.fPixelSize = pixelType == ttFloat ? 4 : 2;
  b.fData = pipe.AcquireScratch(threadIndex, ScratchPlanesBytes(area.Size(), planes, pixelType), name);
  return b;
}
