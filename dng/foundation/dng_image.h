// The abstract image: a rectangle of pixels with planes and one pixel type,
// reached only through tiles. Get copies out (optionally inventing what lies
// outside the bounds), Put copies in, tile buffers lend a tile's memory.
#pragma once

#include <memory>

#include "dng/foundation/dng_orientation.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_tile_buffer;

enum dng_edge_option : uint32 {
  dng_edge_none = 0,
  dng_edge_zero = 1,
  dng_edge_repeat = 2,
  dng_edge_repeat_zero_last = 3,
};

class dng_image {
 public:
  // Bad format for empty bounds, no planes or a type without a size.
  dng_image(const dng_int_rect& bounds, uint32 planes, uint32 pixelType);
  virtual ~dng_image() = default;
  dng_image(const dng_image&) = delete;
  dng_image& operator=(const dng_image&) = delete;

  virtual std::unique_ptr<dng_image> Clone() const;

  const dng_int_rect& Bounds() const { return fBounds; }
  dng_int_point Size() const { return fBounds.Size(); }
  uint32 Width() const { return fBounds.Width(); }
  uint32 Height() const { return fBounds.Height(); }
  uint32 Planes() const { return fPlanes; }
  uint32 PixelType() const { return fPixelType; }
  uint32 PixelSize() const;
  uint32 PixelRange() const;

  virtual void SetPixelType(uint32 pixelType);
  virtual dng_int_rect RepeatingTile() const { return fBounds; }
  virtual void Trim(const dng_int_rect& r);
  virtual void Rotate(const dng_orientation& orientation);

  // Periods matter only for the repeat options; a colour-filter pattern's
  // size keeps its phase in the margins.
  void Get(dng_pixel_buffer& buffer, dng_edge_option edgeOption = dng_edge_none, uint32 repeatV = 1,
           uint32 repeatH = 1) const;
  void Put(const dng_pixel_buffer& buffer);

  void CopyImageArea(const dng_image& src, const dng_int_rect& area, uint32 srcPlane, uint32 dstPlane, uint32 planes);
  void CopyImageArea(const dng_image& src, const dng_int_rect& area, uint32 plane, uint32 planes) {
    CopyImageArea(src, area, plane, plane, planes);
  }

  virtual void SetConstant(uint32 value, const dng_int_rect& area);
  void SetZero(const dng_int_rect& area);

 protected:
  friend class dng_tile_buffer;

  virtual void GetRepeat(dng_pixel_buffer& buffer, const dng_int_rect& srcArea, const dng_int_rect& dstArea) const;
  virtual void AcquireTileBuffer(dng_tile_buffer& buffer, const dng_int_rect& area, bool dirty) const;
  virtual void ReleaseTileBuffer(dng_tile_buffer& buffer) const;
  virtual void DoGet(dng_pixel_buffer& buffer) const;
  virtual void DoPut(const dng_pixel_buffer& buffer);

  void GetEdge(dng_pixel_buffer& buffer, dng_edge_option edgeOption, const dng_int_rect& srcArea,
               const dng_int_rect& dstArea) const;

  dng_int_rect fBounds;
  uint32 fPlanes;
  uint32 fPixelType;
};

// Lends the memory of one tile for the lifetime of this object.
class dng_tile_buffer : public dng_pixel_buffer {
 public:
  ~dng_tile_buffer() override;
  dng_tile_buffer(const dng_tile_buffer&) = delete;
  dng_tile_buffer& operator=(const dng_tile_buffer&) = delete;

  // For the lending image to remember its tile.
  uintptr_t fRefData = 0;

 protected:
  dng_tile_buffer(const dng_image& image, const dng_int_rect& tile, bool dirty);

 private:
  const dng_image& fImage;
};

class dng_const_tile_buffer : public dng_tile_buffer {
 public:
  dng_const_tile_buffer(const dng_image& image, const dng_int_rect& tile) : dng_tile_buffer(image, tile, false) {}
};

class dng_dirty_tile_buffer : public dng_tile_buffer {
 public:
  dng_dirty_tile_buffer(dng_image& image, const dng_int_rect& tile) : dng_tile_buffer(image, tile, true) {}
};
