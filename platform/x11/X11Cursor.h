// Cursors on the X server: the system shapes by their cursor theme names
// (with the core cursor font as the last resort) and the program's own
// cursors from their 1-bit image and mask. Pure functions, free of Xlib's
// headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/WinTypes.h"

namespace kestrin::x11 {

// The theme names to try for a system cursor, `themeName` (the layer's
// name for the shape) first, then names other themes use for it.
std::vector<const char*> ThemeNamesOfCursor(const char* themeName);
// The core cursor font's shape for it (the arrow for unknown names).
unsigned CoreShapeOfCursor(const char* themeName);

// A monochrome cursor as 32-bit ARGB pixels, rows top-down: `andMask` and
// `xorMask` are 1-bit rows, most significant bit first, `stride` bytes
// apart. AND 1 / XOR 0 is transparent, AND 0 gives black or white by XOR;
// the screen-inverting pixels (AND 1 / XOR 1), which X cursors cannot
// show, become black. Empty for sizes outside 1..256 or short masks.
std::vector<std::uint32_t> PixelsOfMonochromeCursor(int width, int height, const BYTE* andMask, const BYTE* xorMask,
                                                    size_t stride, size_t maskBytes);

}  // namespace kestrin::x11
