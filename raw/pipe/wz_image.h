// The raw engine's working image: a dng_image whose pixels live in a tile
// store shared copy-on-write between clones. Trimming and rotating change
// only the view (an origin and an orientation in the store), never the
// stored pixels; buffers are lent with negated or exchanged steps instead.
#pragma once

#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_orientation.h"
#include "raw/pipe/wz_tile_store.h"

class wz_image : public dng_image {
 public:
  // Bad format (100006) for empty bounds, no planes or a sizeless type.
  wz_image(const dng_int_rect& bounds, uint32 planes, uint32 pixelType, dng_memory_allocator& allocator);
  // Shares the other image's store: each sees the other's writes.
  wz_image(const wz_image& other);
  ~wz_image() override;
  wz_image& operator=(const wz_image&) = delete;

  // A store of its own whose tiles are shared until either image writes.
  std::unique_ptr<dng_image> Clone() const override;
  dng_int_rect RepeatingTile() const override { return fRepeatingTile; }
  // The area (inside the bounds) becomes the image, moved to (0, 0).
  void Trim(const dng_int_rect& area) override;
  void Rotate(const dng_orientation& orientation) override;
  // Whole store tiles become uniform values; the rest is written.
  void SetConstant(uint32 value, const dng_int_rect& area) override;

  dng_int_rect MapToStore(const dng_int_rect& area) const;
  dng_int_rect MapFromStore(const dng_int_rect& area) const;
  // Every tile under the area was written or set at least once.
  bool IsDefined(const dng_int_rect& area) const;
  // Every tile under the area holds one and the same uniform value.
  bool GetConstant(const dng_int_rect& area, uint32& value) const;

 protected:
  // A cache image lends its backing image's tiles.
  friend class wz_cache_image;
  void AcquireTileBuffer(dng_tile_buffer& buffer, const dng_int_rect& area, bool dirty) const override;
  void ReleaseTileBuffer(dng_tile_buffer& buffer) const override;
  void DoGet(dng_pixel_buffer& buffer) const override;

 private:
  // The image's size as laid out in the store (height and width exchanged
  // when the orientation transposes).
  dng_int_point StoredSize() const;
  void ComputeRepeatingTile();

  dng_memory_allocator* fAllocator;
  dng_int_point fOrigin;
  dng_orientation fOrientation;
  dng_int_rect fRepeatingTile;
  wz_tile_store* fStore = nullptr;
};
