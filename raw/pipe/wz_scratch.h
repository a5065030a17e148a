// The scratch system keeps the memory of image tiles within a budget. A
// tile whose samples are all equal lives as one value; the others, when
// memory runs short, are written to a private scratch file, least recently
// used first (from the thread "wz_scratch" once 90 % of the limit is used,
// by the thread that asks for memory above 100 %), and read back on demand.
//
// gWZTileMutex guards every tile's state, counts and links, the manager and
// the scratch file's slots. It is released only while waiting on a tile in
// transit, while a tile is copied, while a tile moves to or from the file,
// and while the scratch thread sleeps.
#pragma once

#include <atomic>
#include <memory>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_mutex.h"

// The byte budget of one tile's memory: tile stores size their tiles by it.
inline constexpr uint32 kWZDefaultTileBudget = 266112;
uint32 wz_tile_budget();
// Start-up may replace it before any tile exists.
void wz_set_tile_budget(uint32 bytes);

enum wz_tile_state : uint32 {
  wz_tile_undefined = 0,    // never written
  wz_tile_constant = 1,     // every sample is the constant value
  wz_tile_nonconstant = 2,  // memory holds real data, no copy on file
  wz_tile_saved = 3,        // a valid copy lies in the scratch file
  wz_tile_dirty = 4,        // lent for writing, not analysed since
  wz_tile_intransit = 5,    // moving to or from the file, or getting memory
};

struct wz_scratch_slot;

// One tile of a tile store. Every operation runs with gWZTileMutex held.
class wz_tile {
 public:
  // Reference count 1, no memory, undefined; listed with the manager when
  // the scratch system runs. Rows of `rowBytes` (a multiple of 16), `lines`
  // of them, each of `columns` samples of `pixelSize` bytes.
  wz_tile(uint32 lines, uint32 columns, uint32 pixelSize, uint32 rowBytes);
  wz_tile(const wz_tile&) = delete;
  wz_tile& operator=(const wz_tile&) = delete;

  uint32 ByteSize() const { return fLines * fRowBytes; }
  uint32 RowBytes() const { return fRowBytes; }
  uint32 State() const { return fState; }
  bool IsShared() const { return fShared; }
  int32 References() const { return fReferences; }
  int32 PinCount() const { return fPinCount.load(); }
  bool HasMemory() const { return fMemory != nullptr; }
  // Valid while pinned.
  uint8* Memory() { return fMemory ? static_cast<uint8*>(fMemory->Buffer()) : nullptr; }

  bool IsConstant() const { return fState == wz_tile_constant; }
  bool IsDefined() const { return fState != wz_tile_undefined; }
  // Waits for a tile in transit.
  bool GetConstant(uint32& value);

  void AddRef() { ++fReferences; }
  // A second store now lists the tile: writers must copy it first.
  void AddRefShared() {
    ++fReferences;
    fShared = true;
  }

  // Memory present and kept until Unpin: filled with the constant, read back
  // from the file, or zeroed with 1, 2, 3, 4 in the corner samples when the
  // tile was never written. Writing marks the tile dirty.
  void Pin(dng_memory_allocator& allocator, bool write);
  // The last unpin analyses a dirty tile; a constant one gives up its memory.
  void Unpin();
  void SetConstant(uint32 value);
  // A private copy for copy-on-write, unpinned, reference count 1.
  wz_tile* Clone(dng_memory_allocator& allocator);
  // Writes out or drops the memory; the bytes freed.
  uint64 Purge();

 private:
  friend class wz_scratch_manager;
  friend class wz_scratch_file;
  friend class wz_tile_in_transit;
  friend class wz_tile_state_saver;
  friend void tile_ref_release(wz_tile* tile);
  ~wz_tile();

  void WaitWhileInTransit();
  void SetState(uint32 state);
  void Analyse();
  void Fill();
  void FreeMemory();
  void ReleaseSlot();
  uint64 BlockSize() const;

  int32 fReferences = 1;
  bool fShared = false;
  std::unique_ptr<dng_memory_block> fMemory;
  uint64 fMemorySize = 0;
  uint32 fLines;
  uint32 fColumns;
  uint32 fPixelSize;
  uint32 fRowBytes;
  // Changed while gWZTileMutex is released (in transit), hence atomic.
  std::atomic<int32> fPinCount{0};
  uint32 fState = wz_tile_undefined;
  uint32 fConstant = 0;
  wz_scratch_slot* fSlot = nullptr;
  wz_tile* fNext = nullptr;
  wz_tile* fPrevious = nullptr;
  bool fListed = false;
  dng_condition_variable fCondition;
};

// Drops one reference: at 1 the tile is no longer shared, at 0 it goes.
void tile_ref_release(wz_tile* tile);

// Starts the manager, the scratch file and the thread; any failure leaves
// the engine without a scratch system (tiles then stay in memory). Takes
// gWZTileMutex itself.
void wz_scratch_start();
void wz_scratch_stop();
bool wz_scratch_running();
// The memory limit: at least 16 MiB, half the memory the process may use
// (physical memory, capped by its control group's memory.max), at most
// 1 GiB. Tests and benchmarks may set another (caller holds no lock).
uint64 wz_scratch_limit();
void wz_scratch_set_limit(uint64 bytes);
// Freed tile memory kept for the next tiles of its size instead of going back
// to the allocator, up to `bytes` and within the memory limit with the tiles
// in use (0, the default, keeps none). A program that reads one large image
// after another keeps what a read frees, whose pages the next read would
// otherwise fault in afresh. What is kept goes when memory runs short and
// when the budget shrinks; stopping the scratch system frees it and sets the
// budget back to 0.
void wz_scratch_set_reuse(uint64 bytes);
// The window's budget: a quarter of the memory limit, at most 256 MiB, about
// what a 24 MP image's full read frees.
void wz_scratch_keep_freed_tiles();
// Bytes of freed tile memory kept.
uint64 wz_scratch_bytes_kept();

// Bytes of tile memory in use, and tiles written to the file so far.
uint64 wz_scratch_bytes_in_memory();
uint64 wz_scratch_tiles_written();
