/*
 * Keeps an image's pixels interleaved in a single block and describes them with one pixel buffer:
 * a data pointer, an area and signed steps. Trim and Rotate rewrite that description together with
 * fBounds, and the two must stay equal. Tiles copy the description, so they address the same
 * pixels as the image.
 */
#include "dng/foundation/dng_simple_image.h"

#include <limits>
#include <utility>

#include "dng/foundation/dng_exception.h"

dng_simple_image::dng_simple_image(const dng_int_rect& bounds, uint32 planes, uint32 pixelType,
                                   dng_memory_allocator& allocator)
    : dng_image(bounds, planes, pixelType), fAllocator(allocator) {
  const uint64 rowSamples = dng_checked_multiply(bounds.Width(), planes);
  // Steps are signed 32-bit, and Rotate may negate them; a row of at most the int32 maximum fits
  // both ways.
  if (rowSamples > uint64(std::numeric_limits<int32>::max())) dng_throw_memory_full();
  const uint64 bytes = dng_checked_multiply(dng_checked_multiply(rowSamples, bounds.Height()), PixelSize());
  fMemory = allocator.Allocate(bytes);
  fBuffer.fArea = bounds;
  fBuffer.fPlane = 0;
  fBuffer.fPlanes = planes;
  fBuffer.fRowStep = static_cast<int32>(rowSamples);
  fBuffer.fColStep = static_cast<int32>(planes);
  fBuffer.fPlaneStep = 1;
  fBuffer.fPixelType = pixelType;
  fBuffer.fPixelSize = PixelSize();
  fBuffer.fData = fMemory->Buffer();
  fBuffer.fDirty = true;
}

std::unique_ptr<dng_image> dng_simple_image::Clone() const {
  auto copy = std::make_unique<dng_simple_image>(fBounds, fPlanes, fPixelType, fAllocator);
  // The copy has fresh steps and its own block, so a trimmed or rotated view comes out in plain
  // row order, without the pixels outside it.
  copy->fBuffer.CopyArea(fBuffer, fBounds, 0, fPlanes);
  return copy;
}

void dng_simple_image::SetPixelType(uint32 pixelType) {
  dng_image::SetPixelType(pixelType);
  fBuffer.fPixelType = pixelType;
}

void dng_simple_image::Trim(const dng_int_rect& r) {
  const dng_int_rect keep = dng_int_rect_intersection(r, fBounds);
  if (keep.IsEmpty()) dng_throw_bad_format();
  // The address is taken while fArea still holds the old bounds; afterwards the area restarts at
  // (0, 0). Keeping rows 10 to 110 and columns 20 to 220 gives a 100 x 200 image whose first pixel
  // is the old (10, 20).
  fBuffer.fData = fBuffer.PixelAddress(keep.t, keep.l, 0);
  fBounds = dng_int_rect(0, 0, static_cast<int32>(keep.Height()), static_cast<int32>(keep.Width()));
  fBuffer.fArea = fBounds;
}

void dng_simple_image::Rotate(const dng_orientation& orientation) {
  // The unknown orientation has none of the three bits set: nothing moves.
  const uint32 code = orientation.Code() & 7;
  const bool d = code & 1;
  const bool t = (code & 2) != 0;
  const bool m = (code & 4) != 0;
  // Reversals apply to the old axes, before the swap below. Code 3 sets d and t: columns reverse,
  // rows do not. A 2 x 3 image then starts at its old pixel (0, 2), walks down the old columns
  // along each new row, and becomes 3 x 2.
  const bool reverseRows = d != t;
  const bool reverseCols = m != t;
  int32 height = static_cast<int32>(fBounds.Height());
  int32 width = static_cast<int32>(fBounds.Width());
  const int32 row = reverseRows ? fBounds.t + height - 1 : fBounds.t;
  const int32 col = reverseCols ? fBounds.l + width - 1 : fBounds.l;
  void* origin = fBuffer.PixelAddress(row, col, 0);
  int32 rowStep = reverseRows ? -fBuffer.fRowStep : fBuffer.fRowStep;
  int32 colStep = reverseCols ? -fBuffer.fColStep : fBuffer.fColStep;
  if (d) {
    std::swap(rowStep, colStep);
    std::swap(height, width);
  }
  fBounds = dng_int_rect(fBounds.t, fBounds.l, fBounds.t + height, fBounds.l + width);
  fBuffer.fArea = fBounds;
  fBuffer.fData = origin;
  fBuffer.fRowStep = rowStep;
  fBuffer.fColStep = colStep;
}

void dng_simple_image::AcquireTileBuffer(dng_tile_buffer& buffer, const dng_int_rect& area, bool dirty) const {
  buffer.fArea = area;
  buffer.fPlane = fBuffer.fPlane;
  buffer.fPlanes = fBuffer.fPlanes;
  buffer.fRowStep = fBuffer.fRowStep;
  buffer.fColStep = fBuffer.fColStep;
  buffer.fPlaneStep = fBuffer.fPlaneStep;
  buffer.fPixelType = fBuffer.fPixelType;
  buffer.fPixelSize = fBuffer.fPixelSize;
  // No pixels are copied, so writes through the tile land directly in the image. The area is not
  // checked here.
  buffer.fData = fBuffer.PixelAddress(area.t, area.l, static_cast<int32>(fBuffer.fPlane));
  buffer.fDirty = dirty;
}
