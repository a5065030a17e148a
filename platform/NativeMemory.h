// Page mappings for code outside this layer that manages large blocks
// itself (image planes) rather than through the C heap.
#pragma once

#include <cstddef>

// Maps `length` bytes of zeroed, private, read-write memory; null when the
// system refuses.
void* KestrinMapPages(std::size_t length);
// Asks the system to back [address, address + length) with huge pages when
// it can; a hint only, so nothing is reported.
void KestrinAdviseHugePages(void* address, std::size_t length);
// Returns a mapping made by KestrinMapPages, whole.
void KestrinUnmapPages(void* base, std::size_t length);
