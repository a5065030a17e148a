// Planar work buffers of a tile in the pipe's per-thread scratch.
#pragma once

#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_rect.h"

class wz_pipe;

// Bytes of planes of the pixel type (signed 16-bit or float) over a size;
// a memory-full error beyond what scratch can hold.
uint32 ScratchPlanesBytes(const dng_int_point& size, uint32 planes, uint32 pixelType);

// A planar buffer over the area: rows of the area's width, plane after
// plane, from the thread's scratch under the name its stage reserved.
dng_pixel_buffer ScratchPlanes(wz_pipe& pipe, uint32 threadIndex, const dng_int_rect& area, uint32 planes,
                               uint32 pixelType, const char* name);
