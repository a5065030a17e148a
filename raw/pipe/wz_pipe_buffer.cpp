/*
 * Lays 16-bit and float tile views over memory blocks held elsewhere, and converts between the
 * two. Bind derives the row and plane steps from the padded width, and BytesNeeded sizes a block
 * with the same padding, so the two must change together. SetArea, Offset and
 * AlignPhaseWithPixelBuffer alter only the view, not the samples. InsideBlock tells whether a view
 * still fits its block.
 */
#include "raw/pipe/wz_pipe_buffer.h"

#include <algorithm>
#include <cstdint>

#include "dng/foundation/dng_exception.h"
#include "raw/kernels/wz_raw_kernel_table.h"

namespace {

// Samples start this far into a block, so that a view moved back by up to 15
// bytes, or a kernel reading from the 16-byte boundary before the first
// sample, stays inside it.
constexpr uint64 kLeadBytes = 32;

uint64 RoundUp(uint64 value, uint64 multiple) { return (value + multiple - 1) / multiple * multiple; }

// Padded samples per plane row: at least 16 bytes past the last sample.
uint32 PaddedWidth16(uint32 width) { return uint32(RoundUp(width, 8) + 8); }
// Width 101 gives 104 + 4 = 108 floats here, and 104 + 8 = 112 samples in the 16-bit form.
uint32 PaddedWidth32(uint32 width) { return uint32(RoundUp(width, 4) + 4); }

// Counts the lead bytes twice, before the first sample and after the last row. A one-plane 16-bit
// tile of 256 x 256 needs 264 * 256 * 2 + 64 = 135232 bytes; a zero or negative height leaves just
// the 64.
uint64 BytesFor(uint64 paddedWidth, const dng_int_point& tileSize, uint32 planes, uint64 sampleBytes) {
  const uint64 rows = uint64(std::max(tileSize.v, 0));
  return dng_checked_add(
      dng_checked_multiply(dng_checked_multiply(dng_checked_multiply(paddedWidth, rows), planes), sampleBytes),
      2 * kLeadBytes);
}

// Gives the address in plane 0. The position may lie above or left of the area: the negative
// offset wraps as unsigned and still adds up to the right address.
uintptr_t Address(const dng_pixel_buffer& buffer, int32 row, int32 col) {
  return reinterpret_cast<uintptr_t>(buffer.fData) +
         uintptr_t((int64(row) - buffer.fArea.t) * buffer.fRowStep + (int64(col) - buffer.fArea.l) * buffer.fColStep) *
             buffer.fPixelSize;
}

}  // namespace

void wz_pipe_buffer::AlignPhaseWithPixelBuffer(const dng_pixel_buffer& other) {
  const uintptr_t a = Address(fBuffer, fBuffer.fArea.t, fBuffer.fArea.l);
  const uintptr_t b = Address(other, fBuffer.fArea.t, fBuffer.fArea.l);
  // Remainders 0 here and 6 there move the data forward by 6 bytes; 12 and 4 move it back by 8.
  // Samples are not carried along, so this belongs before the first write.
  const intptr_t shift = intptr_t(b % 16) - intptr_t(a % 16);
  fBuffer.fData = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(fBuffer.fData) + uintptr_t(shift));
}

void wz_pipe_buffer_cpu::Offset(const dng_int_point& offset) { fBuffer.fArea = fBuffer.fArea + offset; }

void wz_pipe_buffer_cpu::SetArea(const dng_int_rect& area, uint32 planes) {
  // Address still needs the old fArea, so this line must come first. With a row step of 336, going
  // from origin (0, 0) to (2, 2) moves the pointer by 674 samples.
  fBuffer.fData = reinterpret_cast<void*>(Address(fBuffer, area.t, area.l));
  fBuffer.fArea = area;
  fBuffer.fPlanes = planes;
}

void wz_pipe_buffer_cpu::Bind(const dng_int_rect& area, uint32 planes, dng_memory_block& block, uint32 paddedWidth) {
  fBlock = &block;
  fBuffer.fArea = area;
  fBuffer.fPlane = 0;
  fBuffer.fPlanes = planes;
  fBuffer.fColStep = 1;
  // The planes of one row lie side by side, then the next row follows. Three 16-bit planes 100
  // wide have a plane step of 112 and a row step of 336.
  fBuffer.fPlaneStep = int32(paddedWidth);
  fBuffer.fRowStep = int32(uint64(paddedWidth) * planes);
  fBuffer.fData = static_cast<uint8*>(block.Buffer()) + kLeadBytes;
}

bool wz_pipe_buffer_cpu::InsideBlock() const {
  const dng_int_rect& area = fBuffer.fArea;
  if (area.IsEmpty() || fBuffer.fPlanes == 0) return true;
  if (!fBlock) return false;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(fBlock->Buffer());
  const uintptr_t end = begin + fBlock->LogicalSize();
  // Rounded down because a kernel may start reading at the 16-byte boundary before the first
  // sample. The end below likewise includes the padding of the last plane row.
  const uintptr_t first = Address(fBuffer, area.t, area.l) / 16 * 16;
  const uintptr_t last =
      Address(fBuffer, area.b - 1, area.l) +
      uintptr_t(int64(fBuffer.fPlanes - 1) * fBuffer.fPlaneStep + fBuffer.fPlaneStep) * fBuffer.fPixelSize;
  return first >= begin && last <= end;
}

uint64 wz_pipe_buffer_16::BytesNeeded(const dng_int_point& tileSize, uint32 planes) {
  return BytesFor(PaddedWidth16(uint32(std::max(tileSize.h, 0))), tileSize, planes, 2);
}

void wz_pipe_buffer_16::Initialize(const dng_int_rect& area, uint32 planes, dng_memory_block& block, bool isSigned) {
  // The steps come from this area's width, not from the tile size the block was made for, so a
  // narrower tile at the edge is packed more tightly.
  Bind(area, planes, block, PaddedWidth16(area.Width()));
  fBuffer.fPixelType = isSigned ? ttSShort : ttShort;
}

void wz_pipe_buffer_16::FlipSignedness() {
  const dng_int_rect& area = fBuffer.fArea;
  gWZRawKernelTable.FlipSignArea16(static_cast<uint16_t*>(fBuffer.fData), area.Height(), area.Width(), fBuffer.fPlanes,
                                   fBuffer.fRowStep, fBuffer.fPlaneStep);
  // Samples and pixel type must change together, or a later conversion would pick the wrong
  // kernel.
  fBuffer.fPixelType = IsSigned() ? ttShort : ttSShort;
}

uint64 wz_pipe_buffer_32::BytesNeeded(const dng_int_point& tileSize, uint32 planes) {
  return BytesFor(PaddedWidth32(uint32(std::max(tileSize.h, 0))), tileSize, planes, 4);
}

void wz_pipe_buffer_32::Initialize(const dng_int_rect& area, uint32 planes, dng_memory_block& block) {
  Bind(area, planes, block, PaddedWidth32(area.Width()));
}

void wz_pipe_buffer_32::PinToRange() {
  const dng_int_rect& area = fBuffer.fArea;
  gWZRawKernelTable.PinArea32(static_cast<float*>(fBuffer.fData), area.Height(), area.Width(), fBuffer.fPlanes,
                              fBuffer.fRowStep, fBuffer.fPlaneStep);
}

// The area must lie inside both views. Each side passes its own steps, because the padding
// differs: one plane 100 wide has rows of 112 samples in 16-bit form and 104 in float.
void wz_convert_pipe_buffer(const wz_pipe_buffer_16& src, wz_pipe_buffer_32& dst, const dng_int_rect& area,
                            uint32 planes) {
  if (area.IsEmpty() || planes == 0) return;
  const dng_pixel_buffer& s = src.fBuffer;
  dng_pixel_buffer& d = dst.fBuffer;
  float* out = d.DirtyPixel_T<float>(area.t, area.l);
  if (src.IsSigned()) {
    gWZRawKernelTable.ConvertAreaS16To32(s.ConstPixel_T<int16_t>(area.t, area.l), out, area.Height(), area.Width(),
                                         planes, s.fRowStep, d.fRowStep, s.fPlaneStep, d.fPlaneStep, 65535);
  } else {
    gWZRawKernelTable.ConvertArea16To32(s.ConstPixel_T<uint16_t>(area.t, area.l), out, area.Height(), area.Width(),
                                        planes, s.fRowStep, d.fRowStep, s.fPlaneStep, d.fPlaneStep, 65535);
  }
}

// The form given to dst at Initialize selects the kernel. Pinning is left to the caller:
// ProcessTile does it first when the floats may be out of range.
void wz_convert_pipe_buffer(const wz_pipe_buffer_32& src, wz_pipe_buffer_16& dst, const dng_int_rect& area,
                            uint32 planes) {
  if (area.IsEmpty() || planes == 0) return;
  const dng_pixel_buffer& s = src.fBuffer;
  dng_pixel_buffer& d = dst.fBuffer;
  const float* in = s.ConstPixel_T<float>(area.t, area.l);
  if (dst.IsSigned()) {
    gWZRawKernelTable.ConvertArea32ToS16(in, d.DirtyPixel_T<int16_t>(area.t, area.l), area.Height(), area.Width(),
                                         planes, s.fRowStep, d.fRowStep, s.fPlaneStep, d.fPlaneStep, 65535);
  } else {
    gWZRawKernelTable.ConvertArea32To16(in, d.DirtyPixel_T<uint16_t>(area.t, area.l), area.Height(), area.Width(),
                                        planes, s.fRowStep, d.fRowStep, s.fPlaneStep, d.fPlaneStep, 65535);
  }
}
