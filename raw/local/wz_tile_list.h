// The tile list: the grid of scratch-system tiles behind a tiled image.
// Tiles hold close to the engine's tile budget whatever the plane count and
// sample size, and every plane row is padded to 16 bytes. Lists share tiles
// copy-on-write: a clone costs one reference per tile, and a writer copies
// only the tile it writes.
#pragma once

#include <atomic>
#include <memory>

#include "dng/foundation/dng_mutex.h"
#include "raw/pipe/wz_engine_locks.h"
#include "raw/pipe/wz_tile_store.h"

struct wz_tile_grid {
  uint32 rows = 0, columns = 0, planes = 0, sampleSize = 0;
  uint32 tileRows = 0, tileColumns = 0;
  uint32 tilesDown = 0, tilesAcross = 0;

  // The grid for an image of rows x columns with `budget` bytes per tile.
  static wz_tile_grid For(uint32 rows, uint32 columns, uint32 planes, uint32 sampleSize, uint32 budget);

  uint32 TileCount() const { return tilesDown * tilesAcross; }
  // Tile (r, c): its rectangle in the image, the last row and column of
  // tiles being shorter.
  dng_int_rect TileArea(uint32 r, uint32 c) const;
  // Bytes of one plane row of a tile `width` samples wide.
  uint32 RowBytes(uint32 width) const { return (width * sampleSize + 15) / 16 * 16; }
};

class wz_tile_list final : public wz_tile_store {
 public:
  // Memory full (100005) leaves nothing behind.
  wz_tile_list(uint32 rows, uint32 columns, uint32 planes, uint32 sampleSize, dng_memory_allocator& allocator);
  // Shares every tile of `other`.
  wz_tile_list(wz_tile_list& other, dng_memory_allocator& allocator);
  ~wz_tile_list() override;
  wz_tile_list(const wz_tile_list&) = delete;
  wz_tile_list& operator=(const wz_tile_list&) = delete;

  const wz_tile_grid& Grid() const { return fGrid; }
  // For tests: the tile at grid position (r, c).
  wz_tile* TileAt(uint32 r, uint32 c) const { return fTiles[r * fGrid.tilesAcross + c]; }

  void AddReference() override { ++fReferences; }
  void Release() override;
  wz_tile_store* Clone(dng_memory_allocator& allocator) override;
  uint32 Rows() const override { return fGrid.rows; }
  uint32 Columns() const override { return fGrid.columns; }
  uint32 TileRows() const override { return fGrid.tileRows; }
  uint32 TileColumns() const override { return fGrid.tileColumns; }
  wz_tile* AcquireTile(dng_pixel_buffer& buffer, const dng_int_rect& area, bool write,
                       dng_memory_allocator& allocator) override;
  bool AllWritten(const dng_int_rect& area) override;
  bool AllUniform(const dng_int_rect& area) override;
  bool UniformValue(const dng_int_rect& area, uint32& value) override;
  void SetUniform(uint32 value, const dng_int_rect& area, dng_memory_allocator& allocator) override;

 private:
  // Grid rows and columns an area touches, clipped to the grid.
  bool TileRange(const dng_int_rect& area, uint32& r0, uint32& r1, uint32& c0, uint32& c1) const;
  // Whether `test` holds for every tile the area touches.
  bool EveryTile(const dng_int_rect& area, bool (wz_tile::*test)() const, bool ifEmpty);
  // Caller holds gWZTileMutex.
  void ReleaseTiles();
  // Replaces a shared tile at index i by `copy` unless another holder gave
  // it up meanwhile; the tile now at i. Caller holds gWZTileMutex.
  wz_tile* Install(uint32 i, wz_tile* shared, wz_tile* copy);

  std::atomic<int32> fReferences{1};
  dng_mutex fMutex{"wz_tile_list", wz_lock_level_tile_store};
  wz_tile_grid fGrid;
  std::unique_ptr<dng_memory_block> fBlock;
  wz_tile** fTiles = nullptr;
};
