/*
 * Replaces each pixel with a weighted sum of itself and its four direct neighbours, using weights
 * that depend on the row, the column's parity and the column's position. The constructor takes
 * over the table, SrcArea asks for the border that the neighbours need, and ProcessArea only reads
 * the shared table.
 */
#include "raw/formats/wz_hasselblad_diffusion.h"

#include <algorithm>
#include <cstring>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_pixel_buffer.h"

dng_opcode_HasselbladDiffusion::dng_opcode_HasselbladDiffusion(std::unique_ptr<dng_memory_block>& block)
    : dng_filter_opcode(dngOpcode_Private, dngVersion_1_4_0_0, 0), fBlock(std::move(block)) {
  // A null or too small block counts as zero records; trailing bytes short of a record are
  // ignored. fRecords points into fBlock, so the two must live equally long.
  const uint64 count = fBlock ? fBlock->LogicalSize() / sizeof(wz_hasselblad_diffusion_row) : 0;
  if (count == 0 || count > 0xFFFFFFFFu) dng_throw_program_error("diffusion table");
  fRecords = fBlock->Buffer_T<wz_hasselblad_diffusion_row>();
  fCount = uint32(count);
}

dng_int_rect dng_opcode_HasselbladDiffusion::SrcArea(const dng_int_rect& dstArea, const dng_int_rect&) {
  return dng_int_rect(dstArea.t - 1, dstArea.l - 1, dstArea.b + 1, dstArea.r + 1);
}

void dng_opcode_HasselbladDiffusion::ProcessArea(dng_negative&, uint32, dng_pixel_buffer& srcBuffer,
                                                 dng_pixel_buffer& dstBuffer, const dng_int_rect& dstArea,
                                                 const dng_int_rect&) {
  const int32 step = srcBuffer.fColStep, rowStep = srcBuffer.fRowStep;
  for (int32 r = dstArea.t; r < dstArea.b; ++r) {
    const int64 index = std::clamp<int64>(r, 0, int64(fCount) - 1);
    wz_hasselblad_diffusion_row record;
    std::memcpy(&record, &fRecords[index], sizeof(record));
    const real32* centre = srcBuffer.ConstPixel_T<real32>(r, dstArea.l, 0);
    real32* out = dstBuffer.DirtyPixel_T<real32>(r, dstArea.l, 0);
    for (int32 c = dstArea.l; c < dstArea.r; ++c, centre += step, out += dstBuffer.fColStep) {
      // Parity comes from the absolute column, so the result does not depend on how the image is
      // split into tiles.
      const real32* h = record.fHalf[c & 1];
      const real32 x = real32(c);
      const real64 C = centre[0], N = centre[-rowStep], S = centre[rowStep], W = centre[-step], E = centre[step];
      const real64 dN = std::max(N - C, 0.0), dS = std::max(S - C, 0.0);
      const real32 north = h[1] + h[6] * x, west = h[2] + h[7] * x, east = h[4] + h[8] * x, south = h[5] + h[9] * x;
      // A brighter vertical neighbour weighs more: with h0 = 0.5, N = 0.6 and C = 0.2, its weight
      // is multiplied by 1.2.
      const real64 v = (1.0 + h[0] * dN) * N * north + real64(west) * W + real64(h[3]) * C + real64(east) * E +
                       (1.0 + h[0] * dS) * S * south;
      *out = v > 0.0 ? real32(std::min(v, 1.0)) : 0.0f;
    }
  }
}
