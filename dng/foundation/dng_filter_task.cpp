/*
 * Runs a source-to-destination image filter tile by tile. Start allocates one source and one
 * destination scratch block per thread, sized for the largest tile; Process then wraps them as
 * pixel buffers, reads the source area, lets the subclass compute, and writes the result back.
 * Both derive sizes from the same plane counts and pixel types, so a subclass must settle these
 * before Start.
 */
#include "dng/foundation/dng_filter_task.h"

#include <algorithm>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_kernel_table.h"
#include "dng/foundation/dng_stream.h"

// With 2-byte samples a width of 10 is 20 bytes, padded to 32, so 16 samples. A pixel size of 0
// returns the width as is, which avoids dividing by zero.
uint32 round_up_to_16_byte_multiple(uint32 width, uint32 pixelSize) {
  if (pixelSize == 0) return width;
  const uint64 bytes = dng_checked_multiply(width, pixelSize);
  const uint64 padded = (bytes + 15) / 16 * 16;
  return static_cast<uint32>((padded + pixelSize - 1) / pixelSize);
}

dng_filter_task::dng_filter_task(const dng_image& srcImage, dng_image& dstImage)
    : fSrcImage(srcImage),
      fDstImage(dstImage),
      fSrcPlanes(srcImage.Planes()),
      fSrcPixelType(srcImage.PixelType()),
      fDstPlanes(dstImage.Planes()),
      fDstPixelType(dstImage.PixelType()) {
  // The scratch arrays have kMaxMPThreads entries, so a higher thread limit would have no buffers
  // to use.
  fMaxThreads = kMaxMPThreads;
  fMinTaskArea = 256 * 256;
  fUnitCell = dng_int_point(1, 1);
  fMaxTileSize = dng_int_point(256, 256);
}

// Asks SrcArea about one tile at the origin, which assumes that the source size does not depend on
// the tile's position. A filter reaching 2 pixels to each side turns 256 x 256 into 260 x 260.
dng_int_point dng_filter_task::SrcTileSize(const dng_int_point& dstTileSize) {
  const dng_int_rect src = SrcArea(dng_int_rect(0, 0, dstTileSize.v, dstTileSize.h));
  return dng_int_point(static_cast<int32>(src.Height()), static_cast<int32>(src.Width()));
}

namespace {

// Bytes of a scratch block for a tile, every product checked.
uint64 ScratchBytes(const dng_int_point& size, uint32 planes, uint32 pixelType) {
  const uint32 pixelSize = tiff_type_size(pixelType);
  // A negative size counts as 0; cast directly, it would become a huge unsigned width.
  const uint32 width = round_up_to_16_byte_multiple(static_cast<uint32>(std::max(size.h, 0)), pixelSize);
  uint64 bytes = dng_checked_multiply(static_cast<uint32>(std::max(size.v, 0)), width);
  bytes = dng_checked_multiply(bytes, planes);
  return dng_checked_multiply(bytes, pixelSize);
}

dng_pixel_buffer ScratchBuffer(dng_memory_block& block, const dng_int_rect& area, uint32 plane, uint32 planes,
                               uint32 pixelType) {
  dng_pixel_buffer buffer;
  buffer.fArea = area;
  buffer.fPlane = plane;
  buffer.fPlanes = planes;
  buffer.fPixelType = pixelType;
  buffer.fPixelSize = tiff_type_size(pixelType);
  const uint64 width = round_up_to_16_byte_multiple(area.Width(), buffer.fPixelSize);
  const uint64 rowStep = dng_checked_multiply(width, planes);
  // The buffer's steps are signed 32-bit, so a longer row could not be described.
  if (rowStep > 0x7FFFFFFF) dng_throw_memory_full();
  buffer.fColStep = 1;
  // Steps count samples, and each row holds its planes one after another. Ten 2-byte samples in 3
  // planes give a padded width of 16, a plane step of 16 and a row step of 48.
  buffer.fPlaneStep = static_cast<int32>(width);
  buffer.fRowStep = static_cast<int32>(rowStep);
  buffer.fData = block.Buffer();
  buffer.fDirty = true;
  return buffer;
}

}  // namespace

void dng_filter_task::Start(uint32 threadCount, const dng_int_point& tileSize, dng_memory_allocator* allocator,
                            dng_abort_sniffer*) {
  dng_memory_allocator& memory = allocator ? *allocator : gDefaultDNGAllocator;
  const dng_int_point srcTileSize = SrcTileSize(tileSize);
  const uint64 srcBytes = ScratchBytes(srcTileSize, fSrcPlanes, fSrcPixelType);
  const uint64 dstBytes = ScratchBytes(tileSize, fDstPlanes, fDstPixelType);
  // The cap keeps the index inside the arrays. Assigning to the unique_ptrs frees blocks left from
  // an earlier Start.
  for (uint32 i = 0; i < std::min(threadCount, kMaxMPThreads); ++i) {
    fSrcBuffer[i] = memory.Allocate(srcBytes);
    fDstBuffer[i] = memory.Allocate(dstBytes);
    gDNGKernelTable.ZeroBytes(fSrcBuffer[i]->Buffer(), srcBytes);
    gDNGKernelTable.ZeroBytes(fDstBuffer[i]->Buffer(), dstBytes);
  }
}

void dng_filter_task::Process(uint32 threadIndex, const dng_int_rect& area, dng_abort_sniffer*) {
  // Also catches an index at or above the thread count given to Start, whose blocks were not
  // allocated.
  if (threadIndex >= kMaxMPThreads || !fSrcBuffer[threadIndex] || !fDstBuffer[threadIndex]) {
    dng_throw_program_error("filter task processed before Start");
  }
  const dng_int_rect srcArea = SrcArea(area);
  dng_pixel_buffer srcBuffer = ScratchBuffer(*fSrcBuffer[threadIndex], srcArea, fSrcPlane, fSrcPlanes, fSrcPixelType);
  dng_pixel_buffer dstBuffer = ScratchBuffer(*fDstBuffer[threadIndex], area, fDstPlane, fDstPlanes, fDstPixelType);
  // A tile larger than the one Start sized the scratch for would overrun it.
  const uint64 srcNeed = ScratchBytes(srcArea.Size(), fSrcPlanes, fSrcPixelType);
  const uint64 dstNeed = ScratchBytes(area.Size(), fDstPlanes, fDstPixelType);
  // Compares bytes, not shape, so a tile of other proportions passes if it fits. This must come
  // before Get, which fills the scratch.
  if (srcNeed > fSrcBuffer[threadIndex]->LogicalSize() || dstNeed > fDstBuffer[threadIndex]->LogicalSize()) {
    dng_throw_program_error("tile larger than the scratch buffers");
  }
  fSrcImage.Get(srcBuffer, dng_edge_repeat, static_cast<uint32>(fSrcRepeatV), static_cast<uint32>(fSrcRepeatH));
  ProcessArea(threadIndex, srcBuffer, dstBuffer);
  fDstImage.Put(dstBuffer);
}
