// What the tiled image needs of its tile store. The store itself (the tile
// list) belongs to the local-adjustment folder, which comes later in the
// engine's order; the image reaches it only through this interface and
// wz_new_tile_store.
#pragma once

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_rect.h"

class wz_tile;

// A grid of tiles over an image, shared between images by reference count.
// Areas are in the store's own coordinates. Operations marked "tile mutex"
// run with gWZTileMutex held by the caller.
class wz_tile_store {
 public:
  virtual ~wz_tile_store() = default;

  virtual void AddReference() = 0;
  // At 0 the store is deleted and drops its tiles (takes gWZTileMutex).
  virtual void Release() = 0;
  // A new store listing the same tiles, shared copy-on-write (takes
  // gWZTileMutex).
  virtual wz_tile_store* Clone(dng_memory_allocator& allocator) = 0;

  virtual uint32 Rows() const = 0;
  virtual uint32 Columns() const = 0;
  virtual uint32 TileRows() const = 0;
  virtual uint32 TileColumns() const = 0;

  // Tile mutex. Lends the one tile holding `area` (program error when the
  // area straddles tiles): the tile is referenced and pinned until
  // wz_tile_store_release_tile, and a writer gets a private copy of a
  // shared tile first.
  virtual wz_tile* AcquireTile(dng_pixel_buffer& buffer, const dng_int_rect& area, bool write,
                               dng_memory_allocator& allocator) = 0;
  // Tile mutex. Whether every tile the area touches was ever written or set,
  // is uniform, or is uniform with one value (which is returned).
  virtual bool AllWritten(const dng_int_rect& area) = 0;
  virtual bool AllUniform(const dng_int_rect& area) = 0;
  virtual bool UniformValue(const dng_int_rect& area, uint32& value) = 0;
  // Tile mutex. Every tile lying wholly inside the area becomes uniform.
  virtual void SetUniform(uint32 value, const dng_int_rect& area, dng_memory_allocator& allocator) = 0;
};

// Tile mutex: unpins and drops the reference AcquireTile took.
void wz_tile_store_release_tile(wz_tile* tile);

wz_tile_store* wz_new_tile_store(uint32 rows, uint32 columns, uint32 planes, uint32 sampleSize,
                                 dng_memory_allocator& allocator);
