/*
 * Hands OpenCV its image memory, each block preceded by a small header that tells the freeing code
 * how to give it back. Small blocks come from the C runtime and large ones from mapped pages. An
 * image's memory passes from allocate through OpenCVAllocate, and back through deallocate to
 * OpenCVFree, which may park a big mapped block in a process-wide list under a lock. A later
 * request for exactly the same number of bytes takes it from there, and ReleaseKeptOpenCVBlocks
 * empties the list.
 */
#include "app/shell/cache/OpenCVMemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "calibration/models/CalibrationException.h"
#include "platform/NativeMemory.h"

namespace kst {

namespace {

constexpr int32_t kOutOfMemory = 11;
constexpr uintptr_t kAlign = 32;
constexpr size_t kHugePage = size_t(2) << 20;

// Kept just before each block handed out: where its allocation starts, how
// long it is and how it was made.
struct BlockHeader {
  void* base;
  size_t length;
  uint64_t mapped;
  uint64_t asked;  // bytes asked for (large blocks)
};
// Rounding up from base + 32 to a multiple of 32 then leaves room for a whole header directly
// below the data.
static_assert(sizeof(BlockHeader) == kAlign);

// Needs a power of two for a: with a = 32, 70 becomes 96 and 64 stays 64.
uintptr_t AlignUp(uintptr_t v, uintptr_t a) { return (v + a - 1) & ~(a - 1); }

// Freed large blocks waiting for a request of their length, oldest first.
// Few: a group's images in work free and ask for blocks in turn.
constexpr size_t kKeptBlocks = 2;

struct KeptBlocks {
  std::mutex lock;
  std::vector<BlockHeader> blocks;
};

KeptBlocks& Kept() {
  // Never destroyed: blocks may be freed by the last static destructors.
  static KeptBlocks* const kept = new KeptBlocks;
  return *kept;
}

// Must round exactly as OpenCVAllocate does for a mapped block, since a kept block's data address
// is worked out again from its base.
void* DataOf(const BlockHeader& h) {
  return reinterpret_cast<void*>(AlignUp(uintptr_t(h.base) + sizeof(BlockHeader), kHugePage));
}

}  // namespace

void* OpenCVAllocate(size_t n, bool large, bool zeroed) {
  // Keeps the additions to n below from wrapping round to a short length.
  if (n > SIZE_MAX / 2) throw CalibrationException(kOutOfMemory);
  if (large) {
    {
      KeptBlocks& kept = Kept();
      std::lock_guard<std::mutex> guard(kept.lock);
      for (size_t k = kept.blocks.size(); k-- > 0;) {
        // Only an equal size will do: the header still in front of the data is not rewritten, so
        // it stays true for the new owner.
        if (kept.blocks[k].asked != n) continue;
        const BlockHeader h = kept.blocks[k];
        kept.blocks.erase(kept.blocks.begin() + std::ptrdiff_t(k));
        if (zeroed) std::memset(DataOf(h), 0, n);
        return DataOf(h);
      }
    }
    // Aligned to a huge page so that the whole block can use them; fresh
    // pages are zero.
    const size_t length = n + kHugePage + sizeof(BlockHeader);
    // Rounding up skips less than 2 MB beyond the header, so n bytes still fit behind the aligned
    // address.
    void* base = KestrinMapPages(length);
    if (base == nullptr) throw CalibrationException(kOutOfMemory);
    const uintptr_t data = AlignUp(uintptr_t(base) + sizeof(BlockHeader), kHugePage);
    KestrinAdviseHugePages(reinterpret_cast<void*>(data), n);
    *reinterpret_cast<BlockHeader*>(data - sizeof(BlockHeader)) = {base, length, 1, uint64_t(n)};
    return reinterpret_cast<void*>(data);
  }
  const size_t length = n + (n < 4096 ? 32 : 64) + sizeof(BlockHeader);
  // The C runtime clears only what it hands out again.
  void* base = zeroed ? std::calloc(1, length) : std::malloc(length);
  if (base == nullptr) throw CalibrationException(kOutOfMemory);
  const uintptr_t data = AlignUp(uintptr_t(base) + sizeof(BlockHeader), kAlign);
  *reinterpret_cast<BlockHeader*>(data - sizeof(BlockHeader)) = {base, length, 0, 0};
  return reinterpret_cast<void*>(data);
}

// A 3 MB single-channel byte plane is mapped and a 12 MB one is not, while a 12 MB three-channel
// byte image is.
bool OpenCVMemoryManager::IsLargeBlock(int type, size_t bytes) {
  if (bytes < kMappedBlock) return false;
  return CV_MAT_CN(type) > 1 || CV_ELEM_SIZE1(type) > 1 || bytes < kLargeBlock;
}

bool OpenCVFree(void* p) {
  if (p == nullptr || (uintptr_t(p) & (kAlign - 1)) != 0) return false;
  // The header is read from the 32 bytes below p, so p must have come from OpenCVAllocate and not
  // been freed since.
  const BlockHeader header = *(reinterpret_cast<const BlockHeader*>(p) - 1);
  if (header.mapped == 0) {
    std::free(header.base);
    return true;
  }
  // Only image-sized blocks come back often enough to be worth keeping.
  if (header.asked < OpenCVMemoryManager::kLargeBlock) {
    KestrinUnmapPages(header.base, header.length);
    return true;
  }
  BlockHeader dropped{nullptr, 0, 0, 0};
  {
    KeptBlocks& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    // With two blocks kept, a third pushes out the oldest, which is unmapped only after the lock
    // is released.
    if (kept.blocks.size() >= kKeptBlocks) {
      dropped = kept.blocks.front();
      kept.blocks.erase(kept.blocks.begin());
    }
    kept.blocks.push_back(header);
  }
  if (dropped.base != nullptr) KestrinUnmapPages(dropped.base, dropped.length);
  return true;
}

void ReleaseKeptOpenCVBlocks() {
  std::vector<BlockHeader> blocks;
  {
    KeptBlocks& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    blocks.swap(kept.blocks);
  }
  for (const BlockHeader& h : blocks) KestrinUnmapPages(h.base, h.length);
}

size_t KeptOpenCVBytes() {
  KeptBlocks& kept = Kept();
  std::lock_guard<std::mutex> guard(kept.lock);
  size_t total = 0;
  // Counts the bytes asked for, without the header and alignment room that each mapping also
  // holds.
  for (const BlockHeader& h : kept.blocks) total += size_t(h.asked);
  return total;
}

cv::UMatData* OpenCVMemoryManager::allocate(int dims, const int* sizes, int type, void* data, size_t* step,
                                            cv::AccessFlag, cv::UMatUsageFlags) const {
  size_t total = CV_ELEM_SIZE(type);
  // Works from the innermost dimension outwards: 1200 rows of 1800 three-byte pixels give steps of
  // 3 and 5400 and a total of 6,480,000 bytes. For the caller's own data a given step may be
  // longer than the packed row, and the total then includes that padding.
  for (int i = dims - 1; i >= 0; --i) {
    if (step != nullptr) {
      if (data != nullptr && step[i] != cv::Mat::AUTO_STEP) {
        CV_Assert(total <= step[i]);
        total = step[i];
      } else {
        step[i] = total;
      }
    }
    total *= size_t(sizes[i]);
  }
  uchar* bytes = data != nullptr ? static_cast<uchar*>(data)
                                 : static_cast<uchar*>(OpenCVAllocate(total, IsLargeBlock(type, total), fZeroed));
  cv::UMatData* u = new cv::UMatData(this);
  u->data = u->origdata = bytes;
  u->size = total;
  if (data != nullptr) u->flags |= cv::UMatData::USER_ALLOCATED;
  return u;
}

bool OpenCVMemoryManager::allocate(cv::UMatData* data, cv::AccessFlag, cv::UMatUsageFlags) const {
  return data != nullptr;
}

void OpenCVMemoryManager::deallocate(cv::UMatData* u) const {
  if (u == nullptr) return;
  CV_Assert(u->urefcount == 0);
  CV_Assert(u->refcount == 0);
  // Memory the caller supplied stays the caller's; only the record describing it is deleted.
  if (!(u->flags & cv::UMatData::USER_ALLOCATED)) {
    OpenCVFree(u->origdata);
    u->origdata = nullptr;
  }
  delete u;
}

cv::MatAllocator* ZeroedOpenCVAllocator() {
  static OpenCVMemoryManager* const manager = new OpenCVMemoryManager(true);
  return manager;
}

void InstallOpenCVMemoryManager() {
  // Never destroyed: images may outlive every other static.
  static OpenCVMemoryManager* const manager = new OpenCVMemoryManager;
  static std::once_flag once;
  std::call_once(once, [] { cv::Mat::setDefaultAllocator(manager); });
}

// The old count is read before the body sets 0, which makes OpenCV run its parallel loops on the
// calling thread.
OpenCVPoolOff::OpenCVPoolOff() : fThreads(cv::getNumThreads()) { cv::setNumThreads(0); }

OpenCVPoolOff::~OpenCVPoolOff() { cv::setNumThreads(fThreads); }

}  // namespace kst
