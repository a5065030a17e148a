#include "framework/core/data/Memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "framework/core/messaging/CException.h"
#include "framework/core/messaging/CService.h"

namespace Tarvo {

namespace {
std::atomic<CServiceT<CVirtualHeap>*> gVirtualHeapService{nullptr};
}  // namespace

void SetVirtualHeapService(CServiceT<CVirtualHeap>* service) { gVirtualHeapService.store(service); }

CServiceT<CVirtualHeap>* GetVirtualHeapService() { return gVirtualHeapService.load(); }

CVirtualHeap* FindVirtualHeap() {
  CServiceT<CVirtualHeap>* service = gVirtualHeapService.load();
  return service ? service->Get(false) : nullptr;
}

std::size_t PurgeAmount(std::size_t size) {
  std::size_t extra = size / 16;
  if (extra < 4096) extra = 4096;
  if (extra > 65536) extra = 65536;
  return size > SIZE_MAX - extra ? SIZE_MAX : size + extra;
}

void* AllocDirect(std::size_t size, bool zero) {
  void* p = zero ? std::calloc(size, 1) : std::malloc(size);
  if (size > 0) OSThrowNull(p);
  return p;
}

void* ReallocDirect(void* pointer, std::size_t size) {
  void* p = std::realloc(pointer, size);
  if (size > 0) OSThrowNull(p);
  return p;
}

void FreeDirect(void* pointer) { std::free(pointer); }

void* Alloc(std::size_t size, bool zero) {
  return detail::WithPurgeRetry(size, [&] { return AllocDirect(size, zero); });
}

void* Realloc(void* pointer, std::size_t size) {
  if (!pointer) return Alloc(size, false);
  // The retry is written out rather than going through WithPurgeRetry: the
  // old block may be touched again only on the path where realloc returned
  // null, and the compiler can see that only when the test is right here.
  void* p = std::realloc(pointer, size);
  if (p == nullptr && size > 0) {
    if (CVirtualHeap* heap = FindVirtualHeap()) {
      heap->Purge(size);
      p = std::realloc(pointer, size);
    }
    OSThrowNull(p);
  }
  return p;
}

void Free(void* pointer) {
  if (pointer) std::free(pointer);
}

void* NewPtr(std::size_t size) { return Alloc(size, false); }

void DisposePtr(void* pointer, std::size_t) { Free(pointer); }

void* ResizePtr(void* pointer, std::size_t, std::size_t newSize) { return Realloc(pointer, newSize); }

void MoveBytes(const void* source, void* destination, std::size_t count) {
  if (count != 0) std::memmove(destination, source, count);
}

}  // namespace Tarvo
