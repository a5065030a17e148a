// DNG opcodes run as stages of render pipes: a run of consecutive opcodes
// that can work on tiles reads and writes the image once, instead of once
// per opcode.
#pragma once

#include <memory>

#include "dng/foundation/dng_rect.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_filter_opcode;
class dng_host;
class dng_image;
class dng_inplace_opcode;
class dng_negative;
class dng_opcode_sequence;
class dng_pixel_buffer;

// What both opcode stages keep: the negative the opcode runs for, the
// buffer pixel type (3, 8 or 11), the image's bounds and the part of them
// the opcode changes. The capabilities follow the buffer type.
class wz_opcode_stage : public wz_pipe_stage {
 protected:
  wz_opcode_stage(dng_negative& negative, uint32 bufferPixelType, const dng_int_rect& imageBounds,
                  const dng_int_rect& modifiedBounds, uint32 imagePlanes, bool inPlace);

  dng_negative& fNegative;
  uint32 fBufferPixelType;
  dng_int_rect fImageBounds;
  dng_int_rect fModifiedBounds;
};

// A filter opcode reading a neighbourhood of each destination tile.
class wz_filter_opcode_stage : public wz_opcode_stage {
 public:
  wz_filter_opcode_stage(dng_filter_opcode& opcode, dng_negative& negative, uint32 bufferPixelType,
                         const dng_int_rect& imageBounds, uint32 imagePlanes);

  // Program error (100000) when the area, or what it needs, lies wholly
  // outside the image.
  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  dng_int_rect DstArea(const dng_int_rect& srcArea) override;
  dng_int_point SrcTileSize(const dng_int_point& tileSize, const dng_int_rect& dstArea) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;
  void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override;

 private:
  void ProcessBuffers(uint32 threadIndex, dng_pixel_buffer& src, dng_pixel_buffer& dst);

  dng_filter_opcode& fOpcode;
  dng_int_point fSrcRepeat;
};

// An in-place opcode changing the tile's own samples.
class wz_inplace_opcode_stage : public wz_opcode_stage {
 public:
  wz_inplace_opcode_stage(dng_inplace_opcode& opcode, dng_negative& negative, uint32 bufferPixelType,
                          const dng_int_rect& imageBounds, uint32 imagePlanes);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  dng_int_point SrcTileSize(const dng_int_point& tileSize, const dng_int_rect& dstArea) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  void ProcessBuffer(uint32 threadIndex, dng_pixel_buffer& buffer, const dng_int_rect& dstArea);

  dng_inplace_opcode& fOpcode;
};

// Applies every opcode of the list to the image in order; consecutive
// opcodes that can run on tiles share one pipe run (at most 98 per run).
// Others are applied on their own. The image may be replaced. When a run
// that writes into the image itself fails, the image is dropped (reset)
// before the error goes on: a half-corrected image is never left behind.
void wz_apply_opcode_list(dng_host& host, dng_opcode_sequence& list, dng_negative& negative,
                          std::unique_ptr<dng_image>& image);
