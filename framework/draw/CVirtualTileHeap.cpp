#include "framework/draw/CVirtualTileHeap.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>

#include "framework/core/messaging/CException.h"
#include "framework/core/messaging/CService.h"
#include "framework/core/text/CString.h"
#include "framework/widgets/CTileArray.h"
#include "platform/NativeFile.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "platform/WinKernel.h"
#include "platform/WinShell.h"

namespace Tarvo {

namespace {

class CVirtualHeapService : public CServiceT<CVirtualHeap> {
 public:
  CVirtualHeapService() = default;
  CVirtualHeapService(const CVirtualHeapService&) = delete;
  CVirtualHeapService& operator=(const CVirtualHeapService&) = delete;
  // Allocations during the rest of shut-down must not find a dead service.
  ~CVirtualHeapService() override {
    if (GetVirtualHeapService() == this) SetVirtualHeapService(nullptr);
  }
  CVirtualHeap* Create() override { return new CVirtualTileHeap(); }
};

CVirtualHeapService& Service() {
  static CVirtualHeapService service;
  return service;
}

[[noreturn]] void NoMoreTiles() {
  throw CError(CString(), CString("$$$/Tarvo/VirtualHeap/AcquireTileError=No more virtual tiles can be allocated."),
               false, true);
}

std::string Native(const WCHAR* wide) {
  std::string native;
  std::u16string_view view(reinterpret_cast<const char16_t*>(wide));
  while (view.size() > 1 && view.back() == u'/') view.remove_suffix(1);
  if (!KestrinPathToNative(view, native)) native.clear();
  return native;
}

// A new folder that only this user can enter, under the user's cache
// folder, else under the temporary folder.
std::string MakeSwapFolder() {
  WCHAR path[MAX_PATH] = {};
  std::string base;
  if (SHGetFolderPathW(nullptr, CSIDL_INTERNET_CACHE | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK)
    base = Native(path);
  if (base.empty() && GetTempPathW(MAX_PATH, path) != 0) base = Native(path);
  if (base.empty()) throw CSystemError(ERROR_PATH_NOT_FOUND);
  std::string pattern = base + "/swap-XXXXXX";
  if (const int error = KestrinMakePrivateFolder(pattern))
    throw CSystemError(error == ENOSPC ? ERROR_DISK_FULL : ERROR_CANNOT_MAKE);
  return pattern;
}

void RemoveFolder(const std::string& folder) {
  const std::u16string wide = KestrinNativeToPath(folder);
  RemoveDirectoryW(reinterpret_cast<LPCWSTR>(wide.c_str()));
}

}  // namespace

CVirtualTileHeap* CVirtualTileHeap::Get(bool create) {
  CVirtualHeapService& service = Service();
  if (create && GetVirtualHeapService() == nullptr) SetVirtualHeapService(&service);
  return static_cast<CVirtualTileHeap*>(service.Get(create));
}

std::uint64_t CVirtualTileHeap::BudgetFor(std::uint64_t physicalMemory) {
  const auto half = static_cast<std::uint64_t>(std::llround(static_cast<double>(physicalMemory) * 0.5));
  return std::max(half, kMinimumBudget);
}

std::vector<std::uint32_t> CVirtualTileHeap::PlanSwapFiles(const std::vector<std::uint64_t>& freeSpaces) {
  constexpr std::uint64_t kPerFile = 64ull << 30;
  std::vector<std::uint32_t> plan;
  std::vector<std::uint64_t> left = freeSpaces;
  for (std::uint32_t v = 0; v < left.size() && plan.size() < kMaximumSwapFiles; ++v)
    while (left[v] > kPerFile && plan.size() < kMaximumSwapFiles) {
      plan.push_back(v);
      left[v] -= kPerFile;
    }
  for (std::uint32_t v = 0; v < left.size() && plan.size() < kMaximumSwapFiles; ++v) plan.push_back(v);
  return plan;
}

std::string CVirtualTileHeap::SwapFileName(std::uint32_t processId, std::uint64_t tickCount, std::uint32_t index) {
  return std::to_string(processId) + "_" + std::to_string(tickCount) + "_TVM_" + std::to_string(index) + ".tmp";
}

CVirtualTileHeap::CVirtualTileHeap() {
  const std::uint32_t processId = GetCurrentProcessId();
  const std::uint64_t ticks = GetTickCount64();
  fBaseName = std::to_string(processId) + "_" + std::to_string(ticks) + "_TVM_";
  fBudget = BudgetFor(TotalPhysicalMemory());
  // The one volume offered is the one of the private swap folder: volume
  // roots and shared temporary folders are not places for private pages.
  const std::string folder = MakeSwapFolder();
  try {
    std::uint32_t index = 0;
    const std::vector<std::uint32_t> plan = PlanSwapFiles({CSwapFile::FreeSpaceOf(folder)});
    for (std::size_t i = 0; i < plan.size(); ++i) {
      try {
        fSwapFiles.push_back(std::make_unique<CSwapFile>(folder, SwapFileName(processId, ticks, index), index));
        ++index;
      } catch (const CException&) {
        break;  // a file that cannot be made ends the work on its volume
      }
    }
  } catch (...) {
    fSwapFiles.clear();
    RemoveFolder(folder);
    throw;
  }
  RemoveFolder(folder);
}

CVirtualTileHeap::~CVirtualTileHeap() {
  auto freeBuffers = [](CTileBuffer* b) {
    while (b) {
      CTileBuffer* next = b->fNext;
      if (b->fTile) b->fTile->fBuffer = nullptr;
      HeapFreeDirect(b->fData);
      delete b;
      b = next;
    }
  };
  for (CTileBuffer*& pool : fPools) freeBuffers(std::exchange(pool, nullptr));
  freeBuffers(std::exchange(fResidentHead, nullptr));
  for (CVirtualTile*& head : fFreeHeads)
    while (head) delete std::exchange(head, head->fNext);
  for (CTileArray* a = fArraysHead; a;) {
    a->fPrevious = nullptr;
    a = std::exchange(a->fNext, nullptr);
  }
  fSwapFiles.clear();
}

void CVirtualTileHeap::Purge(std::size_t bytes) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  try {
    Release(PurgeAmount(bytes));
  } catch (...) {
    // What could not be written stays; the caller's retry decides.
  }
}

std::uint32_t CVirtualTileHeap::GetFreeTileCount(std::uint8_t sizeClass) const {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  return sizeClass < kClasses ? fFreeCounts[sizeClass] : 0;
}

std::uint64_t CVirtualTileHeap::GetSwapFileLength(std::uint32_t index) const {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  return index < fSwapFiles.size() ? fSwapFiles[index]->GetLength() : 0;
}

std::uint32_t CVirtualTileHeap::ReserveTiles(std::uint8_t sizeClass, std::uint32_t n) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  if (sizeClass >= kClasses) throw CSystemError(ERROR_INVALID_PARAMETER);
  for (const auto& file : fSwapFiles) {
    if (fFreeCounts[sizeClass] >= n) break;
    std::uint32_t made = 0;
    CVirtualTile* chain = file->Grow(n - fFreeCounts[sizeClass], sizeClass, made);
    if (!chain) continue;
    if (fFreeTails[sizeClass]) {
      fFreeTails[sizeClass]->fNext = chain;
    } else {
      fFreeHeads[sizeClass] = chain;
    }
    CVirtualTile* last = chain;
    while (last->fNext) last = last->fNext;
    fFreeTails[sizeClass] = last;
    fFreeCounts[sizeClass] += made;
  }
  return fFreeCounts[sizeClass];
}

CVirtualTile* CVirtualTileHeap::AcquireTile(std::uint8_t sizeClass, std::uint32_t minimum) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  if (sizeClass >= kClasses) throw CSystemError(ERROR_INVALID_PARAMETER);
  if (!fFreeHeads[sizeClass]) {
    // Small classes grow by at least 64 KiB at a time.
    const std::uint32_t step = sizeClass < 8 ? (1u << (8 - sizeClass)) : 1u;
    ReserveTiles(sizeClass, std::max(minimum, step));
  }
  CVirtualTile* tile = fFreeHeads[sizeClass];
  if (!tile) NoMoreTiles();
  fFreeHeads[sizeClass] = tile->fNext;
  if (!fFreeHeads[sizeClass]) fFreeTails[sizeClass] = nullptr;
  --fFreeCounts[sizeClass];
  tile->fNext = nullptr;
  tile->fClass = sizeClass;
  return tile;
}

void CVirtualTileHeap::ReleaseTile(CVirtualTile* tile) {
  if (!tile) return;
  std::lock_guard<std::recursive_mutex> guard(fLock);
  if (tile->fBuffer) Detach(*tile);
  tile->fFlags = 0;
  tile->fLockCount = 0;
  tile->fNext = fFreeHeads[tile->fClass];
  fFreeHeads[tile->fClass] = tile;
  if (!fFreeTails[tile->fClass]) fFreeTails[tile->fClass] = tile;
  ++fFreeCounts[tile->fClass];
}

void CVirtualTileHeap::RegisterTileArray(CTileArray& array) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  array.fPrevious = fArraysTail;
  array.fNext = nullptr;
  if (fArraysTail) {
    fArraysTail->fNext = &array;
  } else {
    fArraysHead = &array;
  }
  fArraysTail = &array;
}

void CVirtualTileHeap::UnregisterTileArray(CTileArray& array) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  if (array.fPrevious) {
    array.fPrevious->fNext = array.fNext;
  } else if (fArraysHead == &array) {
    fArraysHead = array.fNext;
  }
  if (array.fNext) {
    array.fNext->fPrevious = array.fPrevious;
  } else if (fArraysTail == &array) {
    fArraysTail = array.fPrevious;
  }
  array.fNext = array.fPrevious = nullptr;
}

void CVirtualTileHeap::SetBudget(std::uint64_t budget) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  fBudget = budget;
  if (fAllocated > fBudget) Release(fAllocated - fBudget);
}

CSwapFile& CVirtualTileHeap::FileOf(const CVirtualTile& tile) const { return *fSwapFiles.at(tile.GetFileIndex()); }

void CVirtualTileHeap::UnlinkResident(CTileBuffer* b) {
  (b->fPrevious ? b->fPrevious->fNext : fResidentHead) = b->fNext;
  (b->fNext ? b->fNext->fPrevious : fResidentTail) = b->fPrevious;
  b->fNext = b->fPrevious = nullptr;
}

void CVirtualTileHeap::AppendResident(CTileBuffer* b) {
  b->fPrevious = fResidentTail;
  b->fNext = nullptr;
  (fResidentTail ? fResidentTail->fNext : fResidentHead) = b;
  fResidentTail = b;
}

void CVirtualTileHeap::MoveToMostRecent(CTileBuffer* b) {
  if (fResidentTail == b) return;
  UnlinkResident(b);
  AppendResident(b);
}

void CVirtualTileHeap::Pool(CTileBuffer* b) {
  b->fTile = nullptr;
  b->fPrevious = nullptr;
  b->fNext = fPools[b->fClass];
  fPools[b->fClass] = b;
  fPooled += TileBytes(b->fClass);
}

CTileBuffer* CVirtualTileHeap::TakePooled(std::uint8_t sizeClass) {
  CTileBuffer* b = fPools[sizeClass];
  if (!b) return nullptr;
  fPools[sizeClass] = b->fNext;
  b->fNext = nullptr;
  fPooled -= TileBytes(sizeClass);
  return b;
}

void CVirtualTileHeap::Detach(CVirtualTile& tile) {
  CTileBuffer* b = tile.fBuffer;
  UnlinkResident(b);
  tile.fBuffer = nullptr;
  Pool(b);
}

CTileBuffer* CVirtualTileHeap::NewBuffer(std::uint8_t sizeClass) {
  const std::uint64_t size = TileBytes(sizeClass);
  void* data = nullptr;
  try {
    data = HeapAllocDirect(size, false);
  } catch (const CSystemError&) {
    Release(size);
    if (fAllocated > kMinimumBudget)
      SetBudget(fAllocated - static_cast<std::uint64_t>(std::llround(static_cast<double>(fAllocated) * 0.05)));
    data = HeapAllocDirect(size, false);
  }
  auto* b = new (std::nothrow) CTileBuffer();
  if (!b) {
    HeapFreeDirect(data);
    throw CSystemError(ERROR_NOT_ENOUGH_MEMORY);
  }
  b->fData = static_cast<std::uint8_t*>(data);
  b->fClass = sizeClass;
  fAllocated += size;
  return b;
}

void CVirtualTileHeap::MakeResident(CVirtualTile& tile) {
  if (tile.fBuffer) return;
  const std::uint8_t c = tile.fClass;
  const std::uint64_t size = TileBytes(c);
  CTileBuffer* b = TakePooled(c);
  const std::uint64_t room = fBudget > fAllocated ? fBudget - fAllocated : 0;
  if (!b && room + fPooled < size) {
    Evict(size - room - fPooled);
    b = TakePooled(c);
  }
  if (!b) {
    if (room < size) FreePool(size - room);
    b = NewBuffer(c);
  }
  AppendResident(b);
  b->fTile = &tile;
  tile.fBuffer = b;
  if (tile.fFlags & CVirtualTile::kWritten) {
    try {
      FileOf(tile).Read(tile.GetSlotOffset(), b->fData, static_cast<std::uint32_t>(size));
    } catch (...) {
      Detach(tile);
      throw;
    }
  }
}

void CVirtualTileHeap::WriteBack(CVirtualTile& tile) {
  if (!tile.fBuffer || !(tile.fFlags & CVirtualTile::kModified)) return;
  // Locked while written, so that nothing evicts it meanwhile.
  ++tile.fLockCount;
  try {
    FileOf(tile).Write(tile.GetSlotOffset(), tile.fBuffer->fData, static_cast<std::uint32_t>(TileBytes(tile.fClass)));
  } catch (...) {
    --tile.fLockCount;
    throw;
  }
  --tile.fLockCount;
  tile.fFlags = static_cast<std::uint8_t>((tile.fFlags | CVirtualTile::kWritten) & ~CVirtualTile::kModified);
}

void CVirtualTileHeap::Evict(std::uint64_t bytes) {
  std::uint64_t done = 0;
  for (CTileBuffer* b = fResidentHead; b && done < bytes;) {
    CTileBuffer* next = b->fNext;
    CVirtualTile* tile = b->fTile;
    if (tile->fLockCount == 0) {
      WriteBack(*tile);
      Detach(*tile);
      done += TileBytes(b->fClass);
    }
    b = next;
  }
}

void CVirtualTileHeap::FreePool(std::uint64_t bytes) {
  std::uint64_t done = 0;
  for (std::uint8_t c = 0; c < kClasses && done < bytes; ++c)
    while (fPools[c] && done < bytes) {
      CTileBuffer* b = TakePooled(c);
      HeapFreeDirect(b->fData);
      delete b;
      fAllocated -= TileBytes(c);
      done += TileBytes(c);
    }
}

void CVirtualTileHeap::Release(std::uint64_t bytes) {
  if (fPooled < bytes) Evict(bytes - fPooled);
  FreePool(bytes);
}

// Tile operations: the heap holds the lists, so each goes through it.

void CVirtualTile::Lock(CTileBuffer*& holder, bool touch) {
  CVirtualTileHeap* heap = CVirtualTileHeap::Get(false);
  if (!heap) throw CSystemError(ERROR_INVALID_HANDLE);
  std::lock_guard<std::recursive_mutex> guard(heap->fLock);
  const bool wasResident = fBuffer != nullptr;
  heap->MakeResident(*this);
  ++fLockCount;
  holder = fBuffer;
  if (touch && wasResident) heap->MoveToMostRecent(fBuffer);
}

void CVirtualTile::Unlock(CTileBuffer*& holder, bool modified, bool touch) {
  if (!holder) return;
  CVirtualTileHeap* heap = CVirtualTileHeap::Get(false);
  holder = nullptr;
  if (!heap) return;
  std::lock_guard<std::recursive_mutex> guard(heap->fLock);
  if (fLockCount > 0) --fLockCount;
  if (modified) fFlags |= kModified;
  if ((modified || touch) && fBuffer) heap->MoveToMostRecent(fBuffer);
}

void CVirtualTile::Touch() {
  CVirtualTileHeap* heap = CVirtualTileHeap::Get(false);
  if (!heap) return;
  std::lock_guard<std::recursive_mutex> guard(heap->fLock);
  if (fBuffer) heap->MoveToMostRecent(fBuffer);
}

void CVirtualTile::MarkModified() {
  CVirtualTileHeap* heap = CVirtualTileHeap::Get(false);
  if (!heap) return;
  std::lock_guard<std::recursive_mutex> guard(heap->fLock);
  if (!fBuffer) return;
  fFlags |= kModified;
  heap->MoveToMostRecent(fBuffer);
}

void CVirtualTile::WriteBack() {
  CVirtualTileHeap* heap = CVirtualTileHeap::Get(false);
  if (!heap) return;
  std::lock_guard<std::recursive_mutex> guard(heap->fLock);
  heap->WriteBack(*this);
}

void CVirtualTile::SwapOut() {
  CVirtualTileHeap* heap = CVirtualTileHeap::Get(false);
  if (!heap) return;
  std::lock_guard<std::recursive_mutex> guard(heap->fLock);
  if (!fBuffer) return;
  heap->WriteBack(*this);
  heap->Detach(*this);
}

}  // namespace Tarvo
