/*
 * Decides whether an opcode runs and carries it out tile by tile. AboutToApply gates an opcode by
 * preview, version and validity, and Apply does the work. Both opcode shapes wrap themselves in a
 * task for the host's PerformAreaTask: the task's Start calls the opcode's Prepare, and each tile
 * is handed to the opcode's ProcessArea. A filter opcode writes a second image that replaces the
 * first at the end, while an in-place opcode changes a copy of each tile in a per-thread buffer
 * and puts it back.
 */
#include "dng/foundation/dng_opcodes.h"

#include <algorithm>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"

dng_opcode::dng_opcode(uint32 opcodeID, uint32 minVersion, uint32 flags)
    : fOpcodeID(opcodeID), fMinVersion(minVersion), fFlags(flags), fWasReadFromStream(false) {}

dng_opcode::dng_opcode(uint32 opcodeID, dng_stream& stream)
    : fOpcodeID(opcodeID), fMinVersion(0), fFlags(0), fWasReadFromStream(true) {
  fMinVersion = stream.ReadUInt32();
  fFlags = stream.ReadUInt32();
}

void dng_opcode::PutData(dng_stream& stream) const { stream.WriteUInt32(0); }

// The preview test comes first, so an opcode marked to be skipped in previews never reaches the
// version check and cannot throw there.
bool dng_opcode::AboutToApply(dng_host& host, dng_negative& negative) {
  if (SkipIfPreview() && host.ForPreview()) {
    host.SetNegativeIsPreview(negative);
    return false;
  }
  // Only opcodes read from a stream are held to the version limit. A minimum of 0x01050000 is
  // above 0x01040000, so an optional opcode is passed over and a required one throws.
  if (fMinVersion > dngVersion_1_4_0_0 && fWasReadFromStream) {
    if (Optional()) return false;
    dng_throw_bad_format("Opcode needs a newer DNG reader");
  }
  // This runs before IsNOP, so an opcode that does not fit throws even if it is optional or would
  // change nothing.
  if (!IsValidForNegative(negative)) dng_throw_bad_format("Opcode does not fit the negative");
  return !IsNOP();
}

dng_opcode_Unknown::dng_opcode_Unknown(dng_host& host, uint32 opcodeID, dng_stream& stream)
    : dng_opcode(opcodeID, stream) {
  const uint32 size = stream.ReadUInt32();
  // fData stays null for an empty parameter block, and PutData turns that back into a count of
  // zero.
  if (size == 0) return;
  // The byte count comes from the file: the bytes must be there before a
  // block of that size is allocated.
  if (stream.Position() > stream.Length() || size > stream.Length() - stream.Position()) dng_throw_end_of_file();
  fData = host.Allocate(size);
  stream.ReadBytes(fData->Buffer(), size);
}

void dng_opcode_Unknown::PutData(dng_stream& stream) const {
  if (!fData) {
    stream.WriteUInt32(0);
    return;
  }
  const uint32 size = static_cast<uint32>(fData->LogicalSize());
  stream.WriteUInt32(size);
  stream.WriteBytes(fData->Buffer(), size);
}

// AboutToApply does not look at the id, so a required unknown opcode is stopped here.
void dng_opcode_Unknown::Apply(dng_host&, dng_negative&, std::unique_ptr<dng_image>&) {
  if (Optional()) return;
  dng_throw_bad_format("Unknown opcode");
}

// --- filter opcodes

dng_int_point dng_filter_opcode::SrcTileSize(const dng_int_point& dstTileSize, const dng_int_rect& imageBounds) {
  // Measures a sample tile placed at the origin. If SrcArea adds 2 pixels on each side, a 256 x
  // 256 tile gives 260 x 260. An opcode whose margin depends on the tile's position has to
  // override this.
  const dng_int_rect src = SrcArea(dng_int_rect(0, 0, dstTileSize.v, dstTileSize.h), imageBounds);
  // Widened first, because the difference of two int32 edges can overflow; an inverted area counts
  // as empty.
  const int64 height = std::max<int64>(int64(src.b) - src.t, 0);
  const int64 width = std::max<int64>(int64(src.r) - src.l, 0);
  if (height > 0x7FFFFFFF || width > 0x7FFFFFFF) dng_throw_memory_full();
  return dng_int_point(static_cast<int32>(height), static_cast<int32>(width));
}

dng_filter_opcode_task::dng_filter_opcode_task(dng_filter_opcode& opcode, dng_negative& negative,
                                               const dng_image& srcImage, dng_image& dstImage)
    : dng_filter_task(srcImage, dstImage), fOpcode(opcode), fNegative(negative) {
  fSrcPixelType = fOpcode.BufferPixelType(srcImage.PixelType());
  fDstPixelType = fSrcPixelType;
  const dng_int_point repeat = fOpcode.SrcRepeat();
  fSrcRepeatV = repeat.v;
  fSrcRepeatH = repeat.h;
}

dng_int_rect dng_filter_opcode_task::SrcArea(const dng_int_rect& dstArea) {
  return fOpcode.SrcArea(dstArea, fDstImage.Bounds());
}

dng_int_point dng_filter_opcode_task::SrcTileSize(const dng_int_point& dstTileSize) {
  return fOpcode.SrcTileSize(dstTileSize, fDstImage.Bounds());
}

void dng_filter_opcode_task::Start(uint32 threadCount, const dng_int_point& tileSize, dng_memory_allocator* allocator,
                                   dng_abort_sniffer* sniffer) {
  dng_filter_task::Start(threadCount, tileSize, allocator, sniffer);
  fOpcode.Prepare(fNegative, threadCount, tileSize, fDstImage.Bounds(), fDstImage.Planes(), fDstPixelType,
                  allocator ? *allocator : gDefaultDNGAllocator);
}

void dng_filter_opcode_task::ProcessArea(uint32 threadIndex, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer) {
  fOpcode.ProcessArea(fNegative, threadIndex, srcBuffer, dstBuffer, dstBuffer.Area(), fDstImage.Bounds());
}

void dng_filter_opcode::Apply(dng_host& host, dng_negative& negative, std::unique_ptr<dng_image>& image) {
  const dng_int_rect area = ModifiedBounds(image->Bounds());
  if (area.IsEmpty()) return;
  // Outside a partial area the pixels keep their values: start from a copy.
  std::unique_ptr<dng_image> dstImage =
      area == image->Bounds() ? host.MakeImage(image->Bounds(), image->Planes(), image->PixelType()) : image->Clone();
  dng_filter_opcode_task task(*this, negative, *image, *dstImage);
  host.PerformAreaTask(task, area);
  // The task reads the old image while it writes the new one, so no tile sees pixels already
  // changed by another. The swap comes last: if the task throws, the caller keeps the old image.
  image = std::move(dstImage);
}

// --- in-place opcodes

dng_inplace_opcode_task::dng_inplace_opcode_task(dng_inplace_opcode& opcode, dng_negative& negative, dng_image& image)
    : fOpcode(opcode), fNegative(negative), fImage(image), fPixelType(opcode.BufferPixelType(image.PixelType())) {}

void dng_inplace_opcode_task::Start(uint32 threadCount, const dng_int_point& tileSize, dng_memory_allocator* allocator,
                                    dng_abort_sniffer*) {
  dng_memory_allocator& memory = allocator ? *allocator : gDefaultDNGAllocator;
  const uint32 pixelSize = tiff_type_size(fPixelType);
  if (pixelSize == 0) dng_throw_not_implemented("buffer pixel type");
  const uint32 width = round_up_to_16_byte_multiple(static_cast<uint32>(std::max(tileSize.h, 0)), pixelSize);
  uint64 bytes = dng_checked_multiply(width, fImage.Planes());
  bytes = dng_checked_multiply(bytes, static_cast<uint32>(std::max(tileSize.v, 0)));
  bytes = dng_checked_multiply(bytes, pixelSize);
  // One buffer per thread, so that threads do not share samples; the array has kMaxMPThreads
  // slots, which caps the loop.
  for (uint32 i = 0; i < std::min(threadCount, kMaxMPThreads); ++i) fBuffer[i] = memory.Allocate(bytes);
  fOpcode.Prepare(fNegative, threadCount, tileSize, fImage.Bounds(), fImage.Planes(), fPixelType, memory);
}

void dng_inplace_opcode_task::Process(uint32 threadIndex, const dng_int_rect& tile, dng_abort_sniffer*) {
  if (threadIndex >= kMaxMPThreads || !fBuffer[threadIndex]) {
    dng_throw_program_error("in-place task processed before Start");
  }
  dng_pixel_buffer buffer;
  buffer.fArea = tile;
  buffer.fPlane = 0;
  buffer.fPlanes = fImage.Planes();
  buffer.fPixelType = fPixelType;
  buffer.fPixelSize = tiff_type_size(fPixelType);
  // The layout is worked out again from this tile, which may be smaller than the tile size given
  // to Start. The row step must also fit the int32 field it is stored in.
  const uint64 width = round_up_to_16_byte_multiple(tile.Width(), buffer.fPixelSize);
  const uint64 rowStep = dng_checked_multiply(width, buffer.fPlanes);
  const uint64 need = dng_checked_multiply(dng_checked_multiply(rowStep, tile.Height()), buffer.fPixelSize);
  if (rowStep > 0x7FFFFFFF || need > fBuffer[threadIndex]->LogicalSize()) {
    dng_throw_program_error("tile larger than the in-place buffer");
  }
  // Each buffer row holds plane 0, then plane 1 and so on. With a padded width of 104 and 3 planes
  // the row step is 312, so row 2, plane 1, column 5 is at 2 * 312 + 104 + 5 = 733.
  buffer.fColStep = 1;
  buffer.fPlaneStep = static_cast<int32>(width);
  buffer.fRowStep = static_cast<int32>(rowStep);
  buffer.fData = fBuffer[threadIndex]->Buffer();
  fImage.Get(buffer, dng_edge_none, 1, 1);
  fOpcode.ProcessArea(fNegative, threadIndex, buffer, tile, fImage.Bounds());
  fImage.Put(buffer);
}

void dng_inplace_opcode::Apply(dng_host& host, dng_negative& negative, std::unique_ptr<dng_image>& image) {
  const dng_int_rect area = ModifiedBounds(image->Bounds());
  if (area.IsEmpty()) return;
  dng_inplace_opcode_task task(*this, negative, *image);
  host.PerformAreaTask(task, area);
}
