/*
 * Thin wrappers over mmap, madvise and munmap for anonymous memory; the caller keeps each
 * mapping's length, since unmapping needs it.
 */
#include "platform/NativeMemory.h"

#include <sys/mman.h>

void* KestrinMapPages(std::size_t length) {
  void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure as MAP_FAILED, which is not null.
  return base == MAP_FAILED ? nullptr : base;
}

void KestrinAdviseHugePages(void* address, std::size_t length) {
#ifdef MADV_HUGEPAGE
  ::madvise(address, length, MADV_HUGEPAGE);
#else
  (void)address;
  (void)length;
#endif
}

void KestrinUnmapPages(void* base, std::size_t length) { ::munmap(base, length); }
