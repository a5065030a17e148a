// The stages that join a render pipe to images: reading the pipe's tile area
// from one or two images, writing the result into one (with ordered dither
// down to 8 bits), and moving the pipe's coordinates. Images of 8-bit,
// unsigned and signed 16-bit samples travel on 16-bit tiles; float images
// only on float tiles.
#pragma once

#include <memory>

#include "dng/foundation/dng_image.h"
#include "raw/pipe/wz_pipe_stage.h"

class wz_stage_get_image : public wz_pipe_stage {
 public:
  // planes 0 reads every plane of the image.
  wz_stage_get_image(const dng_image& image, uint32 planes = 0);
  // Takes the image over; the caller's pointer is left empty.
  wz_stage_get_image(std::unique_ptr<dng_image>& owned, uint32 planes = 0);

  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  void Declare(uint32 planes);

  std::unique_ptr<dng_image> fOwned;
  const dng_image* fImage;
};

// Both images' planes into one tile: the first image's, then the second's.
class wz_stage_get_two_images : public wz_pipe_stage {
 public:
  wz_stage_get_two_images(const dng_image& first, const dng_image& second);

  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  const dng_image& fFirst;
  const dng_image& fSecond;
};

// Writes the tile into the image; the tile's samples are used up on the way.
// Dither is kept only for 8-bit and unsigned 16-bit images. Without an image
// the stage does nothing.
class wz_stage_put_image : public wz_pipe_stage {
 public:
  wz_stage_put_image(dng_image* image, bool dither);

  bool Dither() const { return fDither; }

  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  dng_image* fImage;
  bool fDither = false;
};

// Addresses the same samples at coordinates moved by the offset (rows,
// columns): a destination area maps to the source area moved back.
class wz_stage_offset : public wz_pipe_stage {
 public:
  wz_stage_offset(const dng_int_point& offset, uint32 planes);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  dng_int_rect DstArea(const dng_int_rect& srcArea) override;
  void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;
  void Process_Other(wz_pipe& pipe, wz_pipe_buffer& buffer, const dng_int_rect& dstArea,
                     dng_abort_sniffer* sniffer) override;

 private:
  dng_int_point fOffset;
};

// The pipe owns the appended stage.
void AppendStage_GetImage(wz_pipe& pipe, const dng_image& image);
void AppendStage_PutImage(wz_pipe& pipe, dng_image& image);
void AppendStage_GetTwoImages(wz_pipe& pipe, const dng_image& first, const dng_image& second);
