// The memory layer: every framework allocation goes through here, so that
// failures become CSystemError 14 and the drawing code's tile cache gets one
// chance to give memory back before an allocation is refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/WinTypes.h"

namespace Tarvo {

template <class T>
class CServiceT;

// The tile cache of the drawing code. The memory layer only knows that it can
// be asked to purge; the drawing subsystem supplies the real one.
class CVirtualHeap {
 public:
  virtual ~CVirtualHeap() = default;
  // Releases cached memory worth at least the requested size.
  virtual void Purge(std::size_t size) = 0;
};

// The service through which the memory layer finds the virtual heap. The
// drawing subsystem installs its own at start-up; without one, failed
// allocations are not retried.
void SetVirtualHeapService(CServiceT<CVirtualHeap>* service);
CServiceT<CVirtualHeap>* GetVirtualHeapService();
// The existing virtual heap, never created here; null when there is none.
CVirtualHeap* FindVirtualHeap();

// The purge request for a failed allocation of `size` bytes: the size plus
// a sixteenth of it, the sixteenth clamped to 4096..65536.
std::size_t PurgeAmount(std::size_t size);

namespace detail {
// Runs `op`; when it throws and a virtual heap exists, purges for `size` and
// runs it once more. Without a virtual heap the first failure passes on.
template <class Op>
auto WithPurgeRetry(std::size_t size, Op&& op) -> decltype(op()) {
  CVirtualHeap* heap = FindVirtualHeap();
  if (!heap) return op();
  try {
    return op();
  } catch (...) {
  }
  heap->Purge(size);
  return op();
}
}  // namespace detail

// C run-time heap.
void* AllocDirect(std::size_t size, bool zero);
void* ReallocDirect(void* pointer, std::size_t size);
void FreeDirect(void* pointer);
void* Alloc(std::size_t size, bool zero);
void* Realloc(void* pointer, std::size_t size);
void Free(void* pointer);
void* NewPtr(std::size_t size);
void DisposePtr(void* pointer, std::size_t size);
void* ResizePtr(void* pointer, std::size_t oldSize, std::size_t newSize);
template <class T>
void FreeAndNull(T*& pointer, std::size_t size) {
  if (pointer) {
    T* old = pointer;
    pointer = nullptr;
    DisposePtr(const_cast<void*>(static_cast<const void*>(old)), size);
  }
}

// Process heap.
void* HeapAllocDirect(std::size_t size, bool zero);
void* HeapReallocDirect(void* pointer, std::size_t size);
void HeapFreeDirect(void* pointer);
void* HeapAllocate(std::size_t size, bool zero);
void* HeapResize(void* pointer, std::size_t size);
void HeapFreeIf(void* pointer);
std::size_t HeapSizeOf(const void* pointer);

// Movable global handles.
HGLOBAL GlobalAllocDirect(std::size_t size);
HGLOBAL GlobalReallocDirect(HGLOBAL handle, std::size_t size);
HGLOBAL GlobalAllocate(std::size_t size);
HGLOBAL GlobalResize(HGLOBAL handle, std::size_t size);
void GlobalFreeDirect(HGLOBAL handle);
void GlobalFreeIf(HGLOBAL handle);
std::size_t GlobalSizeOf(HGLOBAL handle);
void* GlobalLockIf(HGLOBAL handle);
void GlobalUnlockIf(HGLOBAL handle);
HGLOBAL GlobalHandleOf(const void* pointer);
void* GlobalPeek(HGLOBAL handle);

// Others. Note the order of MoveBytes: source first.
void MoveBytes(const void* source, void* destination, std::size_t count);
inline std::uint32_t MinUnsigned(std::uint32_t a, std::uint32_t b) { return a < b ? a : b; }
inline std::uint32_t MaxUnsigned(std::uint32_t a, std::uint32_t b) { return a > b ? a : b; }
std::uint64_t TotalPhysicalMemory();
std::uint64_t TotalVirtualMemory();

}  // namespace Tarvo
