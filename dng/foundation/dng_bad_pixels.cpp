#include "dng/foundation/dng_bad_pixels.h"

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"

dng_opcode_FixBadPixelsConstant::dng_opcode_FixBadPixelsConstant(uint32 constant, uint32 bayerPhase)
    : dng_filter_opcode(dngOpcode_FixBadPixelsConstant, dngVersion_1_3_0_0, 0),
      fConstant(constant),
      fBayerPhase(bayerPhase) {}

dng_opcode_FixBadPixelsConstant::dng_opcode_FixBadPixelsConstant(dng_stream& stream)
    : dng_filter_opcode(dngOpcode_FixBadPixelsConstant, stream) {
  if (stream.ReadUInt32() != 8) dng_throw_bad_format("bad-pixel constant byte count");
  fConstant = stream.ReadUInt32();
  fBayerPhase = stream.ReadUInt32();
}

void dng_opcode_FixBadPixelsConstant::PutData(dng_stream& stream) const {
  stream.WriteUInt32(8);
  stream.WriteUInt32(fConstant);
  stream.WriteUInt32(fBayerPhase);
}

dng_int_rect dng_opcode_FixBadPixelsConstant::SrcArea(const dng_int_rect& dstArea, const dng_int_rect&) {
  return dng_int_rect(dstArea.t - 2, dstArea.l - 2, dstArea.b + 2, dstArea.r + 2);
}

void dng_opcode_FixBadPixelsConstant::Prepare(dng_negative&, uint32, const dng_int_point&, const dng_int_rect&,
                                              uint32 imagePlanes, uint32 bufferPixelType, dng_memory_allocator&) {
  if (imagePlanes != 1 || bufferPixelType != ttShort) dng_throw_bad_format("bad pixels need one 16-bit plane");
}

void dng_opcode_FixBadPixelsConstant::ProcessArea(dng_negative&, uint32, dng_pixel_buffer& srcBuffer,
                                                  dng_pixel_buffer& dstBuffer, const dng_int_rect& dstArea,
                                                  const dng_int_rect&) {
  dstBuffer.CopyArea(srcBuffer, dstArea, 0, 0, 1);
  const uint16 constant = static_cast<uint16>(fConstant);
  for (int32 row = dstArea.t; row < dstArea.b; ++row) {
    const uint16* s = srcBuffer.ConstPixel_T<uint16>(row, dstArea.l);
    uint16* d = dstBuffer.DirtyPixel_T<uint16>(row, dstArea.l);
    const int32 rs = srcBuffer.fRowStep, cs = srcBuffer.fColStep;
    for (int32 col = dstArea.l; col < dstArea.r; ++col, s += cs, d += dstBuffer.fColStep) {
      if (*s != constant) continue;
      uint32 neighbours[4];
      if (dng_bad_pixel_is_green(row, col, fBayerPhase)) {
        neighbours[0] = s[-rs - cs];
        neighbours[1] = s[-rs + cs];
        neighbours[2] = s[rs - cs];
        neighbours[3] = s[rs + cs];
      } else {
        neighbours[0] = s[-2 * rs];
        neighbours[1] = s[2 * rs];
        neighbours[2] = s[-2 * cs];
        neighbours[3] = s[2 * cs];
      }
      uint32 sum = 0, count = 0;
      for (uint32 n : neighbours) {
        if (n == constant) continue;
        sum += n;
        ++count;
      }
      if (count > 0) *d = static_cast<uint16>((sum + count / 2) / count);
    }
  }
}
