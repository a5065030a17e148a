#include "app/shell/cache/OpenCVMemoryManager.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "calibration/models/CalibrationException.h"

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
    uint64_t unused;
};
static_assert(sizeof(BlockHeader) == kAlign);

uintptr_t AlignUp(uintptr_t v, uintptr_t a) { return (v + a - 1) & ~(a - 1); }

}  // namespace

void* OpenCVAllocate(size_t n, bool large) {
    if (n > SIZE_MAX / 2) throw CalibrationException(kOutOfMemory);
    if (large) {
        // Aligned to a huge page so that the whole block can use them.
        const size_t length = n + kHugePage + sizeof(BlockHeader);
        void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) throw CalibrationException(kOutOfMemory);
        const uintptr_t data = AlignUp(uintptr_t(base) + sizeof(BlockHeader), kHugePage);
        ::madvise(reinterpret_cast<void*>(data), n, MADV_HUGEPAGE);
        *reinterpret_cast<BlockHeader*>(data - sizeof(BlockHeader)) = {base, length, 1, 0};
        return reinterpret_cast<void*>(data);
    }
    const size_t length = n + (n < 4096 ? 32 : 64) + sizeof(BlockHeader);
    void* base = std::malloc(length);
    if (base == nullptr) throw CalibrationException(kOutOfMemory);
    const uintptr_t data = AlignUp(uintptr_t(base) + sizeof(BlockHeader), kAlign);
    *reinterpret_cast<BlockHeader*>(data - sizeof(BlockHeader)) = {base, length, 0, 0};
    return reinterpret_cast<void*>(data);
}

bool OpenCVFree(void* p) {
    if (p == nullptr || (uintptr_t(p) & (kAlign - 1)) != 0) return false;
    const BlockHeader header = *(reinterpret_cast<const BlockHeader*>(p) - 1);
    if (header.mapped != 0) ::munmap(header.base, header.length);
    else std::free(header.base);
    return true;
}

cv::UMatData* OpenCVMemoryManager::allocate(int dims, const int* sizes, int type, void* data, size_t* step,
                                            cv::AccessFlag, cv::UMatUsageFlags) const {
    size_t total = CV_ELEM_SIZE(type);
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
                                   : static_cast<uchar*>(OpenCVAllocate(
                                         total, CV_MAT_CN(type) > 1 && total >= kLargeBlock));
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
    if (!(u->flags & cv::UMatData::USER_ALLOCATED)) {
        OpenCVFree(u->origdata);
        u->origdata = nullptr;
    }
    delete u;
}

void InstallOpenCVMemoryManager() {
    // Never destroyed: images may outlive every other static.
    static OpenCVMemoryManager* const manager = new OpenCVMemoryManager;
    static std::once_flag once;
    std::call_once(once, [] { cv::Mat::setDefaultAllocator(manager); });
}

}  // namespace kst
