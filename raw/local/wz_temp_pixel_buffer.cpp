#include "raw/local/wz_temp_pixel_buffer.h"

#include <cstdint>

#include "dng/foundation/dng_exception.h"

wz_temp_pixel_buffer::wz_temp_pixel_buffer(dng_memory_allocator& allocator, const dng_pixel_buffer& shape,
                                           uint32 planes) {
  if (shape.fPixelSize != 4) dng_throw_program_error("temporary pixel buffer needs 4-byte samples");
  fArea = shape.fArea;
  fPlane = 0;
  fPlanes = planes ? planes : shape.fPlanes;
  fPixelType = shape.fPixelType;
  fPixelSize = 4;
  const uint64 height = uint64(fArea.Height());
  const uint64 width = (uint64(fArea.Width()) + 3) & ~uint64(3);
  // The steps describe this block, never the template's: a template with
  // interleaved planes (plane step 1) or wider rows would otherwise make
  // planes overlap or rows run past the block. Four spare samples per plane
  // row leave room for whole four-sample blocks at both ends.
  fColStep = 1;
  fPlaneStep = int32(width + 4);
  fRowStep = int32(dng_checked_multiply(uint64(fPlanes), width + 4));
  const uint64 samples = dng_checked_multiply(dng_checked_multiply(height, uint64(fPlanes)), width + 4);
  fBlock = allocator.Allocate(dng_checked_add(dng_checked_multiply(samples, 4), 64));
  // Forward by whole samples until the first sample shares the template's
  // phase within 16 bytes (both are 4-byte aligned).
  uint8* at = fBlock->Buffer_T<uint8>();
  const uintptr_t want = reinterpret_cast<uintptr_t>(shape.fData) & 15;
  while ((reinterpret_cast<uintptr_t>(at) & 15) != (want & ~uintptr_t(3))) at += 4;
  fData = at;
  fDirty = true;
}
