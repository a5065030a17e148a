#pragma once

// The last stage of a render that keeps its pixels: each 16-bit tile's
// first three planes are copied into the caller's interleaved memory.

#include <cstdint>

#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/pipe/wz_pipe_stage.h"

namespace kst {

class BufferWriter : public wz_pipe_stage {
 public:
  // `data` holds the area's first pixel; steps are in samples. The memory
  // stays the caller's and must hold the whole area.
  BufferWriter(uint16_t* data, const dng_int_rect& area, int32_t rowStep, int32_t columnStep);

  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  dng_pixel_buffer fDestination;
};

}  // namespace kst
