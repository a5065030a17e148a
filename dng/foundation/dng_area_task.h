// Pixel work over a rectangle, tile by tile, on one or more threads.
#pragma once

#include <vector>

#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_abort_sniffer;
class dng_image;
class dng_memory_allocator;

// Per-thread state of tasks is indexed by thread index, sized for this many.
inline constexpr uint32 kMaxMPThreads = 8;

class dng_area_task {
 public:
  dng_area_task() = default;
  virtual ~dng_area_task() = default;

  virtual uint32 MaxThreads() const { return fMaxThreads; }
  virtual uint32 MinTaskArea() const { return fMinTaskArea; }
  virtual dng_int_point UnitCell() const { return fUnitCell; }
  virtual dng_int_point MaxTileSize() const { return fMaxTileSize; }

  // Grids whose tiles a tile must not straddle; empty means none.
  virtual dng_int_rect RepeatingTile1() const { return dng_int_rect(); }
  virtual dng_int_rect RepeatingTile2() const { return dng_int_rect(); }
  virtual dng_int_rect RepeatingTile3() const { return dng_int_rect(); }

  virtual void Start(uint32 threadCount, const dng_int_point& tileSize, dng_memory_allocator* allocator,
                     dng_abort_sniffer* sniffer);
  virtual void Process(uint32 threadIndex, const dng_int_rect& tile, dng_abort_sniffer* sniffer) = 0;
  virtual void Finish(uint32 threadCount);

  // Whether a tile comes out the same whichever thread index processes it
  // and whatever that thread processed before (per-thread state is scratch,
  // or combines in any order): then a worker that has finished its strip may
  // take tiles from another's.
  virtual bool TilesMayChangeThreads() const { return false; }

  // (0, 0) for an empty area.
  dng_int_point FindTileSize(const dng_int_rect& area) const;

  // The tiles ProcessOnThread takes over the area, in its order.
  void CollectTiles(const dng_int_rect& area, const dng_int_point& tileSize, std::vector<dng_int_rect>& tiles) const;

  void ProcessOnThread(uint32 threadIndex, const dng_int_rect& area, const dng_int_point& tileSize,
                       dng_abort_sniffer* sniffer);

  // On the calling thread.
  static void Perform(dng_area_task& task, const dng_int_rect& area, dng_memory_allocator* allocator,
                      dng_abort_sniffer* sniffer);

  // On up to threadCount threads (never more than MaxThreads or
  // kMaxMPThreads); the calling thread is one of them. The first exception
  // stops the others at their next tile and is rethrown; Finish then does
  // not run.
  static void PerformThreaded(dng_area_task& task, const dng_int_rect& area, dng_memory_allocator* allocator,
                              dng_abort_sniffer* sniffer, uint32 threadCount);

 protected:
  uint32 fMaxThreads = kMaxMPThreads;
  uint32 fMinTaskArea = 256 * 256;
  dng_int_point fUnitCell{1, 1};
  dng_int_point fMaxTileSize{256, 256};
};

class dng_tile_walker {
 public:
  dng_tile_walker(const dng_int_point& tileSize, const dng_int_rect& area);
  dng_tile_walker(const dng_int_rect& tile, const dng_int_rect& area);
  // The cells of the image's tile grid meeting the area, clipped to the
  // area and to the image's bounds.
  dng_tile_walker(const dng_image& image, const dng_int_rect& area);

  // The next tile clipped to the area, row by row.
  bool NextTile(dng_int_rect& tile);

 private:
  void Initialize(const dng_int_rect& tile, const dng_int_rect& area);

  dng_int_rect fArea;
  int32 fTileWidth = 0;
  int32 fTileHeight = 0;
  int32 fTileTop = 0;
  int32 fTileLeft = 0;
  int32 fFirstLeft = 0;
  int32 fHorizontalFirst = 0;
  int32 fHorizontalLast = -1;
  int32 fVerticalFirst = 0;
  int32 fVerticalLast = -1;
  int32 fHorizontalIndex = 0;
  int32 fVerticalIndex = 0;
};
