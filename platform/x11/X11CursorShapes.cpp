/*
 * Translates cursor descriptions into what an X server can show, without talking to one. System
 * shapes go through one constant table, which gives both the theme names to try in order and the
 * core font shape to fall back on. The program's own cursors are turned from two 1-bit masks into
 * ARGB pixels. Nothing here changes shared state, so the functions need no lock and no order of
 * calls.
 */
#include <X11/cursorfont.h>

#include <cstring>

#include "platform/x11/X11Cursor.h"

namespace kestrin::x11 {

namespace {

struct Shape {
  const char* names[3];  // the layer's name first; unused slots null
  unsigned core;
};

// Find compares only the first name of a row, so "xterm" is found but its alias "text" is not. The
// order within a row is the order in which themes are asked.
constexpr Shape kShapes[] = {
    {{"left_ptr", "default", "arrow"}, XC_left_ptr},
    {{"xterm", "text", "ibeam"}, XC_xterm},
    {{"watch", "wait", nullptr}, XC_watch},
    {{"crosshair", "cross", nullptr}, XC_crosshair},
    {{"sb_up_arrow", "up-arrow", nullptr}, XC_sb_up_arrow},
    {{"bottom_right_corner", "nwse-resize", "se-resize"}, XC_bottom_right_corner},
    {{"bottom_left_corner", "nesw-resize", "sw-resize"}, XC_bottom_left_corner},
    {{"sb_h_double_arrow", "ew-resize", "h_double_arrow"}, XC_sb_h_double_arrow},
    {{"sb_v_double_arrow", "ns-resize", "v_double_arrow"}, XC_sb_v_double_arrow},
    {{"fleur", "move", "all-scroll"}, XC_fleur},
    {{"not-allowed", "crossed_circle", "forbidden"}, XC_X_cursor},
    {{"hand2", "pointer", "hand1"}, XC_hand2},
    {{"left_ptr_watch", "progress", "half-busy"}, XC_watch},
    {{"question_arrow", "help", "whats_this"}, XC_question_arrow},
};

const Shape* Find(const char* name) {
  if (!name) return nullptr;
  for (const Shape& s : kShapes)
    if (!std::strcmp(s.names[0], name)) return &s;
  return nullptr;
}

}  // namespace

std::vector<const char*> ThemeNamesOfCursor(const char* themeName) {
  std::vector<const char*> names;
  if (const Shape* s = Find(themeName)) {
    for (const char* n : s->names)
      if (n) names.push_back(n);
  } else if (themeName) {
    // An unknown name is still tried as it is. The result then holds the caller's own pointer,
    // which must outlive it.
    names.push_back(themeName);
  }
  return names;
}

unsigned CoreShapeOfCursor(const char* themeName) {
  const Shape* s = Find(themeName);
  return s ? s->core : XC_left_ptr;
}

std::vector<std::uint32_t> PixelsOfMonochromeCursor(int width, int height, const BYTE* andMask, const BYTE* xorMask,
                                                    size_t stride, size_t maskBytes) {
  if (width < 1 || height < 1 || width > 256 || height > 256 || !andMask || !xorMask) return {};
  // A width of 9 needs at least 2 bytes a row; maskBytes is the size of each mask, not of both
  // together.
  if (stride < (static_cast<size_t>(width) + 7) / 8 || maskBytes < stride * static_cast<size_t>(height)) return {};
  std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // With a stride of 4, pixel x = 10, y = 2 is in byte 9 under bit 0x20.
      const size_t byte = y * stride + x / 8;
      const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
      const bool a = andMask[byte] & bit;
      const bool o = xorMask[byte] & bit;
      std::uint32_t argb = 0;  // transparent
      if (!a) argb = o ? 0xFFFFFFFFu : 0xFF000000u;
      if (a && o) argb = 0xFF000000u;
      pixels[static_cast<size_t>(y) * width + x] = argb;
    }
  }
  return pixels;
}

}  // namespace kestrin::x11
