// The virtual heap: tiles of large pixmaps live in memory up to a budget
// and, beyond it, in swap files, the least recently used unlocked tiles
// being written out first and their memory reused. It is one lazily made
// service; the memory layer finds it (without making it) through the
// CVirtualHeap interface and asks it to purge when an allocation fails.
//
// Size classes: class c means 256 x 2^c bytes (0 to 15). Every tile, buffer
// and swap-file slot has one, and the free lists and pools are per class.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/data/Memory.h"
#include "framework/draw/CSwapFile.h"
#include "framework/draw/CVirtualTile.h"

namespace Tarvo {

class CTileArray;

class CVirtualTileHeap final : public CVirtualHeap {
 public:
  static constexpr std::uint8_t kClasses = 16;
  static constexpr std::uint32_t kMaximumSwapFiles = 16;
  static constexpr std::uint64_t kMinimumBudget = 16ull << 20;

  // The one heap, made first when asked and absent. Making it installs its
  // service as the memory layer's, when that has none.
  static CVirtualTileHeap* Get(bool create);

  // Makes the swap files (see PlanSwapFiles) in a new private folder under
  // the user's cache folder, or the temporary folder when there is none.
  CVirtualTileHeap();
  CVirtualTileHeap(const CVirtualTileHeap&) = delete;
  CVirtualTileHeap& operator=(const CVirtualTileHeap&) = delete;
  // Frees the pools, the resident buffers and the free tiles and empties
  // the swap files. Tiles that tile arrays still hold are not visited.
  ~CVirtualTileHeap() override;

  // Gives back bytes plus a sixteenth of them (clamped to 4096..65536):
  // pooled memory first, then least recently used unlocked tiles. Never
  // throws; a tile that cannot be written stays in memory.
  void Purge(std::size_t bytes) override;

  // A free tile of the class, unlocked, not resident, without flags;
  // reserves more first when none is free. Throws CError when no file can
  // grow, CSystemError 87 for a class above 15.
  CVirtualTile* AcquireTile(std::uint8_t sizeClass, std::uint32_t minimum);
  // Back to the front of its free list, content dropped; null is ignored.
  void ReleaseTile(CVirtualTile* tile);
  // Makes free tiles until n are free or no file can grow; answers the
  // number free.
  std::uint32_t ReserveTiles(std::uint8_t sizeClass, std::uint32_t n);
  void RegisterTileArray(CTileArray& array);
  void UnregisterTileArray(CTileArray& array);

  // A lower budget releases what lies above it at once.
  void SetBudget(std::uint64_t budget);
  std::uint64_t GetBudget() const { return fBudget; }
  std::uint64_t GetAllocatedBytes() const { return fAllocated; }
  std::uint64_t GetPooledBytes() const { return fPooled; }
  std::uint32_t GetFreeTileCount(std::uint8_t sizeClass) const;
  std::uint32_t GetSwapFileCount() const { return static_cast<std::uint32_t>(fSwapFiles.size()); }
  std::uint64_t GetSwapFileLength(std::uint32_t index) const;
  const std::string& GetBaseName() const { return fBaseName; }

  // The larger of half the physical memory and 16 MiB.
  static std::uint64_t BudgetFor(std::uint64_t physicalMemory);
  // Which candidate volume (by its index, volumes given by free space,
  // largest first) gets each swap file: a first pass gives a volume one
  // file for every 64 GiB free, a second one more each, 16 at most.
  static std::vector<std::uint32_t> PlanSwapFiles(const std::vector<std::uint64_t>& freeSpaces);
  // "<process id>_<tick count>_TVM_<index>.tmp".
  static std::string SwapFileName(std::uint32_t processId, std::uint64_t tickCount, std::uint32_t index);

 private:
  friend class CVirtualTile;

  void MakeResident(CVirtualTile& tile);
  CTileBuffer* NewBuffer(std::uint8_t sizeClass);
  CTileBuffer* TakePooled(std::uint8_t sizeClass);
  void Pool(CTileBuffer* buffer);
  void Detach(CVirtualTile& tile);
  void UnlinkResident(CTileBuffer* buffer);
  void AppendResident(CTileBuffer* buffer);
  void MoveToMostRecent(CTileBuffer* buffer);
  void WriteBack(CVirtualTile& tile);
  void Evict(std::uint64_t bytes);
  void FreePool(std::uint64_t bytes);
  void Release(std::uint64_t bytes);
  CSwapFile& FileOf(const CVirtualTile& tile) const;

  std::vector<std::unique_ptr<CSwapFile>> fSwapFiles;
  CVirtualTile* fFreeHeads[kClasses] = {};
  CVirtualTile* fFreeTails[kClasses] = {};
  std::uint32_t fFreeCounts[kClasses] = {};
  CTileBuffer* fPools[kClasses] = {};
  CTileBuffer* fResidentHead = nullptr;  // least recently used
  CTileBuffer* fResidentTail = nullptr;
  std::uint64_t fAllocated = 0;
  std::uint64_t fPooled = 0;
  std::uint64_t fBudget = kMinimumBudget;
  CTileArray* fArraysHead = nullptr;
  CTileArray* fArraysTail = nullptr;
  std::string fBaseName;
  // The UI thread drives the heap, but the memory layer may purge from any.
  mutable std::recursive_mutex fLock;
};

}  // namespace Tarvo
