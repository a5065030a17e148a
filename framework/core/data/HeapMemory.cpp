// The memory layer's process-heap, global-handle and memory-status calls.
#include "framework/core/data/Memory.h"
#include "framework/core/messaging/CException.h"
#include "platform/WinError.h"
#include "platform/WinKernel.h"

namespace Tarvo {

namespace {

HANDLE ProcessHeap() {
  static const HANDLE heap = GetProcessHeap();
  return heap;
}

}  // namespace

void* HeapAllocDirect(std::size_t size, bool zero) {
  void* p = HeapAlloc(ProcessHeap(), zero ? HEAP_ZERO_MEMORY : 0, size);
  OSThrowNull(p);
  return p;
}

void* HeapReallocDirect(void* pointer, std::size_t size) {
  void* p = HeapReAlloc(ProcessHeap(), 0, pointer, size);
  OSThrowLastNull(p);
  return p;
}

void HeapFreeDirect(void* pointer) { HeapFree(ProcessHeap(), 0, pointer); }

void* HeapAllocate(std::size_t size, bool zero) {
  return detail::WithPurgeRetry(size, [&] { return HeapAllocDirect(size, zero); });
}

void* HeapResize(void* pointer, std::size_t size) {
  if (!pointer) return HeapAllocate(size, false);
  const std::size_t current = HeapSizeOf(pointer);
  if (current == size) return pointer;
  if (current >= size || !FindVirtualHeap()) return HeapReallocDirect(pointer, size);
  return detail::WithPurgeRetry(size, [&] { return HeapReallocDirect(pointer, size); });
}

void HeapFreeIf(void* pointer) {
  if (pointer) HeapFreeDirect(pointer);
}

std::size_t HeapSizeOf(const void* pointer) {
  if (!pointer) return 0;
  const SIZE_T size = HeapSize(ProcessHeap(), 0, pointer);
  return size == static_cast<SIZE_T>(-1) ? 0 : size;
}

HGLOBAL GlobalAllocDirect(std::size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  OSThrowLastNull(h);
  return h;
}

HGLOBAL GlobalReallocDirect(HGLOBAL handle, std::size_t size) {
  HGLOBAL h = GlobalReAlloc(handle, size, 0);
  OSThrowLastNull(h);
  return h;
}

HGLOBAL GlobalAllocate(std::size_t size) {
  return detail::WithPurgeRetry(size, [&] { return GlobalAllocDirect(size); });
}

HGLOBAL GlobalResize(HGLOBAL handle, std::size_t size) {
  if (!handle) return GlobalAllocate(size);
  const std::size_t current = GlobalSizeOf(handle);
  if (current == size) return handle;
  if (current >= size || !FindVirtualHeap()) return GlobalReallocDirect(handle, size);
  return detail::WithPurgeRetry(size, [&] { return GlobalReallocDirect(handle, size); });
}

void GlobalFreeDirect(HGLOBAL handle) { GlobalFree(handle); }

void GlobalFreeIf(HGLOBAL handle) {
  if (handle) GlobalFree(handle);
}

std::size_t GlobalSizeOf(HGLOBAL handle) { return handle ? GlobalSize(handle) : 0; }

void* GlobalLockIf(HGLOBAL handle) { return handle ? GlobalLock(handle) : nullptr; }

void GlobalUnlockIf(HGLOBAL handle) {
  if (handle) GlobalUnlock(handle);
}

HGLOBAL GlobalHandleOf(const void* pointer) { return pointer ? GlobalHandle(pointer) : nullptr; }

void* GlobalPeek(HGLOBAL handle) {
  if (!handle) return nullptr;
  void* p = GlobalLock(handle);
  GlobalUnlock(handle);
  return p;
}

std::uint64_t TotalPhysicalMemory() {
  MEMORYSTATUS status{};
  status.dwLength = 32;
  GlobalMemoryStatus(&status);
  return status.dwTotalPhys;
}

std::uint64_t TotalVirtualMemory() {
  MEMORYSTATUS status{};
  status.dwLength = 32;
  GlobalMemoryStatus(&status);
  return status.dwTotalVirtual;
}

}  // namespace Tarvo
