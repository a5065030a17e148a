#pragma once

// The memory manager installed into OpenCV while calibration images are
// made and worked on. Decoded photographs are tens of megabytes each and a
// group's images are allocated and released one after another; each fresh
// block of small pages costs a fault per page, which on a virtual machine
// can take longer than decoding the rows that fill it. Blocks of
// multi-channel images from 8 MB on are therefore mapped on their own and
// offered to the kernel's huge pages; everything else comes from the C
// runtime. Single-channel planes stay on small pages: the grid search
// touches its full-size planes only around the corners.

#include <cstddef>

#include <opencv2/core.hpp>

namespace kst {

// A block of at least n bytes, 32-byte aligned; `large` maps it on its own
// with huge pages advised. Throws CalibrationException 11 when memory runs
// out.
void* OpenCVAllocate(size_t n, bool large = false);
// Frees a block of OpenCVAllocate; false (and nothing done) for an address
// that is not 32-byte aligned.
bool OpenCVFree(void* p);

class OpenCVMemoryManager : public cv::MatAllocator {
public:
    // Multi-channel blocks from this size on are mapped on their own.
    static constexpr size_t kLargeBlock = size_t(8) << 20;

    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override;
    bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override;
    void deallocate(cv::UMatData* data) const override;
};

// Makes the manager OpenCV's default for new images; once per process,
// before images are made on several threads (later calls do nothing).
void InstallOpenCVMemoryManager();

}  // namespace kst
