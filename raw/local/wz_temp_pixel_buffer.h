// A float pixel buffer that owns its memory, shaped like a template buffer:
// the same area and sample type, its own plane count, rows of planes laid
// side by side (row step = planes x plane step) and its first sample at the
// template's position within 16 bytes, so that vector kernels given both
// buffers see one phase.
#pragma once

#include <memory>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_pixel_buffer.h"

class wz_temp_pixel_buffer : public dng_pixel_buffer {
 public:
  // planes 0 takes the template's count. The template must hold 4-byte
  // samples (a program error otherwise).
  wz_temp_pixel_buffer(dng_memory_allocator& allocator, const dng_pixel_buffer& shape, uint32 planes = 0);
  ~wz_temp_pixel_buffer() override = default;
  wz_temp_pixel_buffer(const wz_temp_pixel_buffer&) = delete;
  wz_temp_pixel_buffer& operator=(const wz_temp_pixel_buffer&) = delete;

  // Bytes of the block behind the buffer.
  uint64 BlockBytes() const { return fBlock ? fBlock->LogicalSize() : 0; }

 private:
  std::unique_ptr<dng_memory_block> fBlock;
};
