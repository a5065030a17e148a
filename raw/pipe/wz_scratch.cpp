#include "raw/pipe/wz_scratch.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "raw/pipe/wz_engine_locks.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/pipe/wz_thread.h"

namespace {

std::atomic<uint32> gTileBudget{kWZDefaultTileBudget};

constexpr uint64 kNoLimit = 0x7FFFFFFFFFFFFFFFULL;
constexpr uint64 kMinLimit = 16777216;
constexpr uint64 kMaxLimit = 1073741824;
constexpr uint32 kWriteBehindPercent = 90;
constexpr uint32 kHardPercent = 100;
constexpr uint32 kMaxSizeClasses = 10;
constexpr uint32 kSlotGranule = 4096;

uint64 RoundUpToGranule(uint64 n) { return (n + kSlotGranule - 1) / kSlotGranule * kSlotGranule; }

// The memory this process may use: physical memory, capped by the control
// group's limit when there is one.
uint64 UsableMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  uint64 total = pages > 0 && pageSize > 0 ? uint64(pages) * uint64(pageSize) : kMaxLimit * 2;
  std::ifstream cgroup("/sys/fs/cgroup/memory.max");
  std::string word;
  if (cgroup >> word && word != "max") {
    try {
      total = std::min<uint64>(total, std::stoull(word));
    } catch (...) {
    }
  }
  return total;
}

}  // namespace

uint32 wz_tile_budget() { return gTileBudget.load(); }
void wz_set_tile_budget(uint32 bytes) { gTileBudget.store(std::max<uint32>(bytes, kSlotGranule)); }

// ------------------------------------------------------------- scratch file

struct wz_scratch_slot {
  uint64 offset = 0;
  uint64 size = 0;
  uint32 sizeClass = 0;
  wz_scratch_slot* next = nullptr;
};

// Remembers a tile's state and puts it back, waking waiters when the tile
// leaves the transit state.
class wz_tile_state_saver {
 public:
  explicit wz_tile_state_saver(wz_tile& tile) : fTile(tile), fState(tile.State()) {}
  ~wz_tile_state_saver() { fTile.SetState(fState); }
  wz_tile_state_saver(const wz_tile_state_saver&) = delete;
  wz_tile_state_saver& operator=(const wz_tile_state_saver&) = delete;

 protected:
  wz_tile& fTile;
  uint32 fState;
};

// A tile moving to or from the file: in transit, pinned, and the tile
// mutex released for the transfer.
class wz_tile_in_transit : public wz_tile_state_saver {
 public:
  explicit wz_tile_in_transit(wz_tile& tile) : wz_tile_state_saver(tile) {
    fTile.SetState(wz_tile_intransit);
    ++fTile.fPinCount;
    gWZTileMutex.Unlock();
  }
  ~wz_tile_in_transit() {
    gWZTileMutex.Lock();
    --fTile.fPinCount;
  }
};

// One nameless file: made with O_TMPFILE (else mkostemp and unlinked at
// once), mode 0600, on a disk-backed folder, so no other user can see,
// replace or pre-create it and it goes with the process.
class wz_scratch_file {
 public:
  wz_scratch_file() {
    for (uint64 size = RoundUpToGranule(wz_tile_budget()); fClassCount < kMaxSizeClasses;
         size = RoundUpToGranule(size / 2)) {
      fClassSizes[fClassCount++] = size;
      if (size == kSlotGranule) break;
    }
    const std::string folder = Folder();
    fFd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fFd < 0) {
      std::string pattern = folder + "wz_sdk_XXXXXX";
      fFd = ::mkostemp(pattern.data(), O_CLOEXEC);
      if (fFd >= 0) ::unlink(pattern.c_str());
    }
    if (fFd < 0) dng_throw_open_failure();
  }
  ~wz_scratch_file() {
    for (wz_scratch_slot*& list : fFree) {
      while (list) delete std::exchange(list, list->next);
    }
    ::close(fFd);
  }
  wz_scratch_file(const wz_scratch_file&) = delete;
  wz_scratch_file& operator=(const wz_scratch_file&) = delete;

  wz_scratch_slot* AllocateSlot(uint64 bytes) {
    uint32 c = fClassCount - 1;
    while (c > 0 && fClassSizes[c] < bytes) --c;
    if (fClassSizes[c] < bytes) dng_throw_program_error("tile larger than its budget");
    if (wz_scratch_slot* slot = fFree[c]) {
      fFree[c] = slot->next;
      slot->next = nullptr;
      return slot;
    }
    auto* slot = new (std::nothrow) wz_scratch_slot{fEnd, fClassSizes[c], c, nullptr};
    if (slot == nullptr) dng_throw_memory_full();
    fEnd += fClassSizes[c];
    return slot;
  }

  void ReleaseSlot(wz_scratch_slot* slot) {
    slot->next = fFree[slot->sizeClass];
    fFree[slot->sizeClass] = slot;
  }

  void WriteTile(wz_tile& tile) { Transfer(tile, true); }
  void ReadTile(wz_tile& tile) { Transfer(tile, false); }

 private:
  // The temporary folder unless it lives in memory (tmpfs), where spilling
  // would only move the pressure; then /var/tmp.
  static std::string Folder() {
    const wz_file_system* files = wz_file_system::Get();
    if (!files) dng_throw_program_error("scratch file without a file system");
    std::string folder = "/var/tmp/";
    try {
      folder = files->SpecialDirectory(wz_special_temporary, false, false)->Path();
    } catch (const dng_exception&) {
    }
    struct statfs fs {};
    constexpr long kTmpfsMagic = 0x01021994;
    if (::statfs(folder.c_str(), &fs) == 0 && fs.f_type == kTmpfsMagic) folder = "/var/tmp/";
    return folder;
  }

  // Any failure, a full disk included, is memory full to the tile's user:
  // the tile could not be kept.
  void Transfer(wz_tile& tile, bool write) {
    uint8* data = tile.Memory();
    const uint64 offset = tile.fSlot->offset;
    const uint64 count = tile.ByteSize();
    wz_tile_in_transit transit(tile);
    for (uint64 done = 0; done < count;) {
      const ssize_t n = write ? ::pwrite(fFd, data + done, count - done, off_t(offset + done))
                              : ::pread(fFd, data + done, count - done, off_t(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) dng_throw_memory_full();
      done += uint64(n);
    }
  }

  int fFd = -1;
  uint64 fEnd = 0;
  uint64 fClassSizes[kMaxSizeClasses] = {};
  uint32 fClassCount = 0;
  wz_scratch_slot* fFree[kMaxSizeClasses] = {};
};

// ------------------------------------------------------ kept tile memory

namespace {

// Freed tile blocks by size, guarded by gWZTileMutex. Tile blocks come in a
// few sizes (wz_tile::BlockSize), so the lists stay short.
struct kept_blocks {
  uint64 budget = 0;
  uint64 bytes = 0;
  struct size_list {
    uint64 size = 0;
    std::vector<std::unique_ptr<dng_memory_block>> blocks;
  };
  std::vector<size_list> bySize;

  std::unique_ptr<dng_memory_block> Take(uint64 size) {
    for (size_list& list : bySize) {
      if (list.size != size || list.blocks.empty()) continue;
      std::unique_ptr<dng_memory_block> block = std::move(list.blocks.back());
      list.blocks.pop_back();
      bytes -= size;
      return block;
    }
    return nullptr;
  }

  // Keeps the block when it fits both the budget and `room`; frees it otherwise.
  void Keep(std::unique_ptr<dng_memory_block> block, uint64 size, uint64 room) {
    if (bytes + size > std::min(budget, room)) return;
    auto list = std::find_if(bySize.begin(), bySize.end(), [&](const size_list& l) { return l.size == size; });
    if (list == bySize.end()) {
      bySize.emplace_back();
      list = bySize.end() - 1;
      list->size = size;
    }
    list->blocks.push_back(std::move(block));
    bytes += size;
  }

  void Clear() {
    bySize.clear();
    bytes = 0;
  }
};

kept_blocks gKept;

}  // namespace

// ---------------------------------------------------------------- manager

class wz_scratch_manager {
 public:
  void Insert(wz_tile* tile) {
    tile->fNext = fHead;
    tile->fPrevious = nullptr;
    if (fHead) fHead->fPrevious = tile;
    fHead = tile;
    if (!fTail) fTail = tile;
    tile->fListed = true;
    ++fCount;
  }

  void Unlink(wz_tile* tile) {
    if (!tile->fListed) return;
    if (fCursor == tile) fCursor = tile->fNext;
    (tile->fPrevious ? tile->fPrevious->fNext : fHead) = tile->fNext;
    (tile->fNext ? tile->fNext->fPrevious : fTail) = tile->fPrevious;
    tile->fNext = tile->fPrevious = nullptr;
    tile->fListed = false;
    --fCount;
  }

  void Touch(wz_tile* tile) {
    if (tile->fListed && fTail != tile) {
      Unlink(tile);
      tile->fPrevious = fTail;
      if (fTail) fTail->fNext = tile;
      fTail = tile;
      if (!fHead) fHead = tile;
      tile->fListed = true;
      ++fCount;
    }
    if (!fCursor) fCursor = tile;
  }

  // Tiles may outlive the system; they stay in memory from then on.
  void DetachAll() {
    for (wz_tile* tile = fHead; tile;) {
      wz_tile* next = tile->fNext;
      tile->fNext = tile->fPrevious = nullptr;
      tile->fListed = false;
      tile = next;
    }
    fHead = fTail = fCursor = nullptr;
    fCount = 0;
  }

  void Account(int64 delta);
  bool PurgeTo(uint64 target);
  bool WriteBehindStep();
  // Frees one unpinned tile; on failure the cursor goes back to the head
  // and the error propagates.
  void PurgeOne(wz_tile* tile);
  void Freed(uint64 bytes) { fBytes -= bytes; }

  std::atomic<uint64> fBytes{0};
  std::atomic<uint64> fLimit{kNoLimit};
  std::atomic<uint64> fWritten{0};
  wz_tile* fHead = nullptr;
  wz_tile* fTail = nullptr;
  wz_tile* fCursor = nullptr;
  uint64 fCount = 0;
};

class wz_scratch_thread : public wz_thread {
 public:
  wz_scratch_thread() : wz_thread("wz_scratch") {}
  ~wz_scratch_thread() override { Wait(); }

  void Run() override;

  bool fStop = false;
  dng_condition_variable fWake;
};

namespace {

// The registered components; guarded by gWZTileMutex.
wz_scratch_manager* gManager = nullptr;
wz_scratch_file* gFile = nullptr;
wz_scratch_thread* gThread = nullptr;

template <typename T>
T* Register(T*& holder, std::unique_ptr<T> component) {
  if (holder != nullptr) dng_throw_program_error("Component already initialized");
  return holder = component.release();
}

}  // namespace

void wz_scratch_manager::Account(int64 delta) {
  fBytes += uint64(delta);
  const uint64 limit = fLimit.load();
  // Kept memory goes before any tile in use is written out.
  if (delta > 0 && fBytes.load() + gKept.bytes > limit / 100 * kHardPercent) gKept.Clear();
  if (fBytes.load() > limit / 100 * kWriteBehindPercent && gThread && gFile) gThread->fWake.Signal();
  if (delta > 0) PurgeTo(limit / 100 * kHardPercent);
}

bool wz_scratch_manager::PurgeTo(uint64 target) {
  while (fBytes.load() > target) {
    if (!fCursor) return false;
    if (fCursor->fState == wz_tile_intransit) {
      fCursor = fCursor->fNext;
      continue;
    }
    // Pinned tiles go to the tail; every listed tile is looked at once.
    wz_tile* tile = fCursor;
    for (uint64 seen = 0; tile && (tile->PinCount() > 0 || tile->fState == wz_tile_intransit); ++seen) {
      if (seen >= fCount) return false;
      wz_tile* next = tile->fNext;
      Touch(tile);
      if (fCursor == tile) fCursor = next;
      tile = next;
    }
    if (!tile) return false;
    PurgeOne(tile);
  }
  return true;
}

void wz_scratch_manager::PurgeOne(wz_tile* tile) {
  tile->AddRef();
  try {
    tile->Purge();
  } catch (...) {
    fCursor = fHead;
    tile_ref_release(tile);
    throw;
  }
  if (fCursor == tile) fCursor = tile->fNext;
  tile_ref_release(tile);
}

bool wz_scratch_manager::WriteBehindStep() {
  wz_tile* tile = fCursor;
  if (!gFile || !tile || tile->PinCount() > 0 || tile->fState == wz_tile_intransit ||
      fBytes.load() <= fLimit.load() / 100 * kWriteBehindPercent)
    return false;
  // A failure is the thread's own: it sleeps until woken again.
  try {
    PurgeOne(tile);
  } catch (...) {
    return false;
  }
  return true;
}

void wz_scratch_thread::Run() {
  wz_set_thread_name("wz_scratch");
  dng_scoped_mutex_lock lock(gWZTileMutex);
  while (!fStop) {
    if (!gManager || !gManager->WriteBehindStep()) fWake.Wait(gWZTileMutex);
  }
}

// ------------------------------------------------------------------- tiles

wz_tile::wz_tile(uint32 lines, uint32 columns, uint32 pixelSize, uint32 rowBytes)
    : fLines(lines), fColumns(columns), fPixelSize(pixelSize), fRowBytes(rowBytes) {
  if (gManager) gManager->Insert(this);
}

wz_tile::~wz_tile() {
  if (gManager) gManager->Unlink(this);
  FreeMemory();
  ReleaseSlot();
}

void tile_ref_release(wz_tile* tile) {
  if (--tile->fReferences == 1) tile->fShared = false;
  if (tile->fReferences == 0) delete tile;
}

void wz_tile::WaitWhileInTransit() {
  while (fState == wz_tile_intransit) fCondition.Wait(gWZTileMutex);
}

void wz_tile::SetState(uint32 state) {
  const bool leavesTransit = fState == wz_tile_intransit && state != wz_tile_intransit;
  fState = state;
  if (leavesTransit) fCondition.Broadcast();
}

bool wz_tile::GetConstant(uint32& value) {
  WaitWhileInTransit();
  if (fState != wz_tile_constant) return false;
  value = fConstant;
  return true;
}

uint64 wz_tile::BlockSize() const {
  // A few block sizes (B, B/2, ...) keep the allocator's free lists short.
  uint64 size = std::max<uint64>(wz_tile_budget(), ByteSize());
  while (size / 2 >= ByteSize() && size / 2 > 0) size /= 2;
  return size;
}

void wz_tile::FreeMemory() {
  if (!fMemory) return;
  if (gManager) gManager->Freed(fMemorySize);
  if (gKept.budget != 0) {
    const uint64 limit = gManager ? gManager->fLimit.load() / 100 * kHardPercent : kNoLimit;
    const uint64 used = gManager ? gManager->fBytes.load() : 0;
    gKept.Keep(std::move(fMemory), fMemorySize, limit > used ? limit - used : 0);
  }
  fMemory.reset();
  fMemorySize = 0;
}

void wz_tile::ReleaseSlot() {
  if (!fSlot) return;
  if (gFile) {
    gFile->ReleaseSlot(fSlot);
  } else {
    delete fSlot;
  }
  fSlot = nullptr;
}

void wz_tile::Pin(dng_memory_allocator& allocator, bool write) {
  WaitWhileInTransit();
  if (gManager) gManager->Touch(this);
  ++fPinCount;
  uint64 accounted = 0;
  bool obtained = false;
  try {
    if (!fMemory) {
      const uint64 size = BlockSize();
      if (gManager) {
        // Others wait while this tile makes room for itself.
        wz_tile_state_saver saver(*this);
        SetState(wz_tile_intransit);
        accounted = size;
        gManager->Account(int64(size));
      }
      fMemory = gKept.Take(size);
      if (!fMemory) fMemory = allocator.Allocate(size);
      fMemorySize = size;
      obtained = true;
      accounted = 0;
      if (fState == wz_tile_constant) {
        Fill();
      } else if (fState == wz_tile_saved) {
        if (!gFile) dng_throw_exception(wz_error_no_scratch_system);
        gFile->ReadTile(*this);
      } else {
        // Never lend uninitialised memory; the corners mark a tile that was
        // read before anything wrote it.
        std::memset(Memory(), 0, size);
        const uint32 last = (fLines - 1) * fRowBytes;
        const uint32 right = (fColumns - 1) * fPixelSize;
        const uint32 corners[4] = {0, right, last, last + right};
        for (uint32 i = 0; i < 4; ++i) {
          const uint32 marker = i + 1;
          if (fPixelSize == 1) Memory()[corners[i]] = uint8(marker);
          const uint16 marker16 = uint16(marker);
          if (fPixelSize == 2) std::memcpy(Memory() + corners[i], &marker16, 2);
          if (fPixelSize == 4) std::memcpy(Memory() + corners[i], &marker, 4);
        }
      }
    }
    if (write) {
      SetState(wz_tile_dirty);
      ReleaseSlot();  // the file's copy is stale now
    }
  } catch (...) {
    if (obtained) FreeMemory();
    if (accounted && gManager) gManager->Freed(accounted);
    --fPinCount;
    throw;
  }
}

void wz_tile::Unpin() {
  WaitWhileInTransit();
  if (--fPinCount > 0) return;
  if (fState == wz_tile_dirty) Analyse();
  if (fState == wz_tile_constant) FreeMemory();
}

void wz_tile::Analyse() {
  fState = wz_tile_nonconstant;
  if (fPixelSize != 1 && fPixelSize != 2 && fPixelSize != 4) return;
  const uint8* data = Memory();
  const uint32 last = (fLines - 1) * fRowBytes;
  const uint32 right = (fColumns - 1) * fPixelSize;
  if (std::memcmp(data, data + right, fPixelSize) || std::memcmp(data, data + last, fPixelSize) ||
      std::memcmp(data, data + last + right, fPixelSize))
    return;
  for (uint32 line = 0; line < fLines; ++line) {
    const uint8* row = data + line * fRowBytes;
    for (uint32 x = 1; x < fColumns; ++x)
      if (std::memcmp(row + x * fPixelSize, data, fPixelSize)) return;
    if (std::memcmp(row, data, fPixelSize)) return;
  }
  fConstant = 0;
  std::memcpy(&fConstant, data, fPixelSize);
  fState = wz_tile_constant;
}

void wz_tile::Fill() {
  uint8* data = Memory();
  const uint64 count = ByteSize() / fPixelSize;
  switch (fPixelSize) {
    case 1: std::memset(data, int(fConstant & 0xFF), ByteSize()); break;
    case 2: {
      const uint16 v = uint16(fConstant);
      for (uint64 i = 0; i < count; ++i) std::memcpy(data + 2 * i, &v, 2);
      break;
    }
    case 4:
      for (uint64 i = 0; i < count; ++i) std::memcpy(data + 4 * i, &fConstant, 4);
      break;
    default: dng_throw_program_error("constant of an unsupported sample size");
  }
}

void wz_tile::SetConstant(uint32 value) {
  WaitWhileInTransit();
  if (fState == wz_tile_constant && fConstant == value) return;
  fConstant = value;
  ReleaseSlot();
  // Memory nobody has borrowed holds nothing worth keeping: the value alone
  // stands for the tile.
  if (fMemory && fPinCount.load() == 0) FreeMemory();
  if (fMemory) {
    Fill();
    if (fState != wz_tile_constant) SetState(wz_tile_dirty);
  } else {
    SetState(wz_tile_constant);
  }
}

wz_tile* wz_tile::Clone(dng_memory_allocator& allocator) {
  WaitWhileInTransit();
  auto* clone = new wz_tile(fLines, fColumns, fPixelSize, fRowBytes);
  if (fState == wz_tile_constant) {
    clone->fState = wz_tile_constant;
    clone->fConstant = fConstant;
    return clone;
  }
  bool sourcePinned = false;
  try {
    Pin(allocator, false);
    sourcePinned = true;
    clone->Pin(allocator, true);
    {
      dng_scoped_mutex_unlock unlock(&gWZTileMutex);
      std::memcpy(clone->Memory(), Memory(), ByteSize());
    }
    // The clone keeps no pin of its own: once copied it may be analysed,
    // written out and freed like any tile.
    clone->Unpin();
    Unpin();
  } catch (...) {
    if (sourcePinned) Unpin();
    tile_ref_release(clone);
    throw;
  }
  return clone;
}

uint64 wz_tile::Purge() {
  if (!fMemory) return 0;
  if (fState == wz_tile_dirty) Analyse();
  if (fState == wz_tile_nonconstant) {
    if (!gFile) dng_throw_exception(wz_error_no_scratch_system);
    if (!fSlot) fSlot = gFile->AllocateSlot(ByteSize());
    gFile->WriteTile(*this);
    fState = wz_tile_saved;
    if (gManager) ++gManager->fWritten;
  }
  if (fState != wz_tile_saved) ReleaseSlot();
  const uint64 freed = fMemorySize;
  FreeMemory();
  return freed;
}

// ------------------------------------------------------------ start and stop

namespace {

// Stops whatever runs; the caller holds gWZTileMutex.
void StopLocked() {
  if (gThread) {
    gThread->fStop = true;
    gThread->fWake.Signal();
    {
      dng_scoped_mutex_unlock unlock(&gWZTileMutex);
      gThread->Wait();
    }
    delete std::exchange(gThread, nullptr);
  }
  delete std::exchange(gFile, nullptr);
  gKept.Clear();
  gKept.budget = 0;
  if (gManager) {
    gManager->DetachAll();
    delete std::exchange(gManager, nullptr);
  }
}

}  // namespace

void wz_scratch_start() {
  dng_scoped_mutex_lock lock(gWZTileMutex);
  Register(gManager, std::make_unique<wz_scratch_manager>());
  try {
    if (wz_file_system::Get()) gManager->fLimit = std::max(kMinLimit, std::min(UsableMemory() / 100 * 50, kMaxLimit));
    Register(gFile, std::make_unique<wz_scratch_file>());
    Register(gThread, std::make_unique<wz_scratch_thread>())->Start(0x8000);
  } catch (...) {
    // The engine runs on without a scratch system: tiles stay in memory.
    StopLocked();
  }
}

void wz_scratch_stop() {
  dng_scoped_mutex_lock lock(gWZTileMutex);
  StopLocked();
}

bool wz_scratch_running() {
  dng_scoped_mutex_lock lock(gWZTileMutex);
  return gManager && gFile && gThread;
}

uint64 wz_scratch_limit() {
  dng_scoped_mutex_lock lock(gWZTileMutex);
  return gManager ? gManager->fLimit.load() : kNoLimit;
}

void wz_scratch_set_limit(uint64 bytes) {
  dng_scoped_mutex_lock lock(gWZTileMutex);
  if (gManager) gManager->fLimit = bytes;
}

void wz_scratch_set_reuse(uint64 bytes) {
  dng_scoped_mutex_lock lock(gWZTileMutex);
  gKept.budget = bytes;
  if (gKept.bytes > bytes) gKept.Clear();
}

void wz_scratch_keep_freed_tiles() {
  wz_scratch_set_reuse(std::min<uint64>(wz_scratch_limit() / 4, uint64(256) << 20));
}

uint64 wz_scratch_bytes_kept() {
  dng_scoped_mutex_lock lock(gWZTileMutex);
  return gKept.bytes;
}

uint64 wz_scratch_bytes_in_memory() {
  dng_scoped_mutex_lock lock(gWZTileMutex);
  return gManager ? gManager->fBytes.load() : 0;
}

uint64 wz_scratch_tiles_written() {
  dng_scoped_mutex_lock lock(gWZTileMutex);
  return gManager ? gManager->fWritten.load() : 0;
}
