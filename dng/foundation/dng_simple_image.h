// The image kept in one memory block. Its tiles are views of the block;
// trimming and orientation change the view, never move pixels.
#pragma once

#include <memory>

#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"

class dng_simple_image : public dng_image {
 public:
  // Memory full when the pixels would exceed the allocator's budget or a
  // row step would not fit the buffer's 32-bit steps.
  dng_simple_image(const dng_int_rect& bounds, uint32 planes, uint32 pixelType, dng_memory_allocator& allocator);

  std::unique_ptr<dng_image> Clone() const override;
  void SetPixelType(uint32 pixelType) override;
  // A rectangle reaching outside the bounds is cut to them first.
  void Trim(const dng_int_rect& r) override;
  void Rotate(const dng_orientation& orientation) override;

  const dng_pixel_buffer& Buffer() const { return fBuffer; }

 protected:
  void AcquireTileBuffer(dng_tile_buffer& buffer, const dng_int_rect& area, bool dirty) const override;

 private:
  dng_pixel_buffer fBuffer;
  std::unique_ptr<dng_memory_block> fMemory;
  dng_memory_allocator& fAllocator;
};
