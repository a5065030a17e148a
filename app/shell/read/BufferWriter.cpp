/*
 * Copies the 16-bit tiles of a render into one caller-owned block, which the constructor describes
 * as a pixel buffer and Process_16 fills tile by tile.
 */
#include "app/shell/read/BufferWriter.h"

#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_pipe_buffer.h"

namespace kst {

BufferWriter::BufferWriter(uint16_t* data, const dng_int_rect& area, int32_t rowStep, int32_t columnStep) {
  fSupports16 = true;
  fSupports32 = false;
  fSupportsOther = false;
  fSupportsSigned16 = false;
  fInPlace = true;
  fDestination.fArea = area;
  fDestination.fPlane = 0;
  fDestination.fPlanes = 3;
  fDestination.fRowStep = rowStep;
  fDestination.fColStep = columnStep;
  // Planes lie side by side, so with a column step of 4 each pixel's fourth sample is left
  // untouched.
  fDestination.fPlaneStep = 1;
  fDestination.fPixelType = ttShort;
  fDestination.fPixelSize = 2;
  fDestination.fData = data;
}

void BufferWriter::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) {
  // Tiles at the edge may reach past the captured area.
  const dng_int_rect area = dng_int_rect_intersection(dstArea, fDestination.fArea);
  // A tile wholly outside the area writes nothing.
  if (area.IsEmpty()) return;
  fDestination.CopyArea(buffer.fBuffer, area, 0, 3);
}

}  // namespace kst
