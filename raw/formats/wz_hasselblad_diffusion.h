// Charge that spreads between neighbouring pixels of a Hasselblad sensor,
// undone with per-row coefficients from the file's calibration block.
#pragma once

#include <memory>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_opcodes.h"

// One row's coefficients: ten floats for the pixels of even columns, then
// ten for odd columns. Within a half: h0 the gain of the extra weight a
// brighter north or south neighbour gets; north h1 + h6 x, west h2 + h7 x,
// centre h3, east h4 + h8 x, south h5 + h9 x, x the absolute column.
struct wz_hasselblad_diffusion_row {
  real32 fHalf[2][10];
};
static_assert(sizeof(wz_hasselblad_diffusion_row) == 80);

// A private stage-1 filter opcode over plane 0, in floats 0..1. Row r uses
// record min(max(r, 0), count - 1); a block of no whole record is a program
// error.
class dng_opcode_HasselbladDiffusion : public dng_filter_opcode {
 public:
  explicit dng_opcode_HasselbladDiffusion(std::unique_ptr<dng_memory_block>& block);

  uint32 BufferPixelType(uint32) override { return 11; }
  dng_int_rect SrcArea(const dng_int_rect& dstArea, const dng_int_rect& imageBounds) override;
  void ProcessArea(dng_negative& negative, uint32 threadIndex, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer,
                   const dng_int_rect& dstArea, const dng_int_rect& imageBounds) override;

  uint32 RecordCount() const { return fCount; }
  const wz_hasselblad_diffusion_row& Record(uint32 row) const { return fRecords[row]; }

 private:
  std::unique_ptr<dng_memory_block> fBlock;
  const wz_hasselblad_diffusion_row* fRecords = nullptr;
  uint32 fCount = 0;
};
