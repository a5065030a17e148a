/*
 * Routes codec memory through one shared library state, whose memory manager starts out as malloc
 * and free. Allocate and Free look the manager up on each call, so a block has to be freed under
 * the manager that supplied it. WorkBuffer builds on them to give zeroed storage aligned to 64
 * bytes.
 */
#include "jpeg/decoder/JPEGAllocator.h"

#include <cstdlib>
#include <cstring>

namespace {

void* DefaultAllocate(void*, uint32_t bytes, int32_t) { return std::malloc(bytes); }
void DefaultFree(void*, void* p, int32_t) { std::free(p); }

uint8_t DefaultTrue(void*) { return 1; }
void DefaultRelease(void*) {}
int32_t DefaultRun(void*, NXJPEGTask task) { return task.function(task.argument); }
uint32_t DefaultThreads(void*) { return 1; }

NXJPEGTaskManager BuildDefault(void*) { return NXJPEG::Impl::DefaultTaskManager(); }

}  // namespace

extern "C" const NXJPEGMemoryManager defaultNXJPEGMemoryManager = {nullptr, DefaultAllocate, DefaultFree};

namespace NXJPEG::Impl {

LibraryState& Library() {
  // Until a host registers its own, objects come from the C heap and tasks run at once.
  static LibraryState state = {defaultNXJPEGMemoryManager, {nullptr, BuildDefault}, false};
  return state;
}

NXJPEGTaskManager DefaultTaskManager() {
  return {nullptr, DefaultTrue, DefaultRelease, DefaultRun, DefaultTrue, DefaultThreads};
}

void* Allocate(std::size_t bytes, int32_t flag) {
  // Sizes must fit the manager's 32-bit count.
  if (bytes > 0xFFFFFFFFu) throw std::bad_alloc();
  const NXJPEGMemoryManager& m = Library().memory;
  // A request for zero bytes becomes one byte, so a null result can only mean failure.
  void* p = m.allocate ? m.allocate(m.context, static_cast<uint32_t>(bytes ? bytes : 1), flag) : nullptr;
  if (!p) throw std::bad_alloc();
  return p;
}

void Free(void* pointer, int32_t flag) {
  if (!pointer) return;
  const NXJPEGMemoryManager& m = Library().memory;
  if (m.free) m.free(m.context, pointer, flag);
}

void WorkBuffer::Allocate(uint64_t bytes) {
  Reset();
  if (bytes > 0xFFFFFFFFull - 64) throw std::bad_alloc();
  // The 64 spare bytes leave room to round the start up by at most 63: an address ending in 0x10
  // moves to 0x40. fRaw keeps the manager's own pointer, since that is the one to free.
  fRaw = Impl::Allocate(static_cast<std::size_t>(bytes + 64), kWorkMemory);
  auto addr = reinterpret_cast<uintptr_t>(fRaw);
  fAligned = reinterpret_cast<uint8_t*>((addr + 63) & ~uintptr_t(63));
  std::memset(fAligned, 0, static_cast<std::size_t>(bytes));
}

void WorkBuffer::Reset() {
  Impl::Free(fRaw, kWorkMemory);
  fRaw = nullptr;
  fAligned = nullptr;
}

}  // namespace NXJPEG::Impl
