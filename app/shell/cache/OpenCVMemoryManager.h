#pragma once

// The memory manager installed into OpenCV while calibration images are
// made and worked on. Decoded photographs are tens of megabytes each and a
// group's images are allocated and released one after another; each fresh
// block of small pages costs a fault per page, which on a virtual machine
// can take longer than decoding the rows that fill it. Blocks from 2 MB on
// are therefore mapped on their own and offered to the kernel's huge pages,
// except byte planes from 8 MB on, which stay on the C runtime's small
// pages: the grid search touches its full-size planes only around the
// corners (its reduced planes, a quarter of the image at most, it writes
// whole, as every multi-channel image and every plane of sums is).
//
// A freed block from 8 MB on is kept (a few at most) for the next request
// of the same length, which is how a group's images come: every page of such a
// block has been written, so keeping it costs no memory an image in work
// would not take anyway, and the next image skips the faults and the
// kernel's clearing of its pages.

#include <cstddef>

#include <opencv2/core.hpp>

namespace kst {

// A block of at least n bytes, 32-byte aligned; `large` maps it on its own
// with huge pages advised. `zeroed`: its first n bytes are zero, cleared
// only where the block is not fresh from the system (a kept block, or one
// the C runtime hands out again). Throws CalibrationException 11 when
// memory runs out.
void* OpenCVAllocate(size_t n, bool large = false, bool zeroed = false);
// Frees a block of OpenCVAllocate; false (and nothing done) for an address
// that is not 32-byte aligned.
bool OpenCVFree(void* p);
// Returns the kept large blocks to the system (after a group's work).
void ReleaseKeptOpenCVBlocks();
// Bytes of large blocks kept for reuse.
size_t KeptOpenCVBytes();

class OpenCVMemoryManager : public cv::MatAllocator {
 public:
  // zeroed: images it makes start with every byte zero.
  explicit OpenCVMemoryManager(bool zeroed = false) : fZeroed(zeroed) {}

  static constexpr size_t kLargeBlock = size_t(8) << 20;
  // Blocks from this size on are mapped on their own (byte planes below
  // kLargeBlock only); from kLargeBlock on they are also kept for reuse.
  static constexpr size_t kMappedBlock = size_t(2) << 20;
  // Whether a block of `bytes` for an image of `type` is mapped on its own.
  static bool IsLargeBlock(int type, size_t bytes);

  cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag flags,
                         cv::UMatUsageFlags usage) const override;
  bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override;
  void deallocate(cv::UMatData* data) const override;

 private:
  const bool fZeroed;
};

// The manager's blocks for images that must start zero (set as an image's
// allocator before it is made); never destroyed.
cv::MatAllocator* ZeroedOpenCVAllocator();

// Makes the manager OpenCV's default for new images; once per process,
// before images are made on several threads (later calls do nothing).
void InstallOpenCVMemoryManager();

// OpenCV's thread pool off for a scope, its thread count back after: for
// work that already runs on a thread per processor (a run's image
// searches), where the pool would only split small steps among processors
// that are busy already, its workers spinning between them. The count is
// the whole process's: made and ended while nothing else calls OpenCV (the
// window's renders use the pool).
class OpenCVPoolOff {
 public:
  OpenCVPoolOff();
  ~OpenCVPoolOff();
  OpenCVPoolOff(const OpenCVPoolOff&) = delete;
  OpenCVPoolOff& operator=(const OpenCVPoolOff&) = delete;

 private:
  const int fThreads;
};

}  // namespace kst
