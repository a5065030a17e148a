// Cursors on the X server: made once per cursor handle and shown over the
// program's windows.
#include <X11/Xcursor/Xcursor.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/WinGdi.h"
#include "platform/WinIcon.h"
#include "platform/x11/X11Cursor.h"
#include "platform/x11/X11InputParts.h"

namespace kestrin::x11 {

namespace {

// One cursor per handle, shared by all threads; the mutex guards the map. Entries stay until
// CursorForget, so later shows of a handle reuse its cursor.
struct Cursors {
  std::mutex mutex;
  std::map<HCURSOR, ::Cursor> made;
};

Cursors& Made() {
  static Cursors* cursors = new Cursors;
  return *cursors;
}

::Cursor FromPixels(Display* display, int width, int height, const std::vector<std::uint32_t>& pixels, int hotX,
                    int hotY) {
  XcursorImage* image = XcursorImageCreate(width, height);
  if (!image) return 0;
  // X refuses a hotspot outside the image, so it is pulled to the nearest edge: 40 in a 32-wide
  // image becomes 31.
  image->xhot = static_cast<XcursorDim>(std::clamp(hotX, 0, width - 1));
  image->yhot = static_cast<XcursorDim>(std::clamp(hotY, 0, height - 1));
  // Xcursor wants colours premultiplied by alpha; the pixels made here are either opaque or all
  // zero, so they fit as they are. The vector must not hold more than width * height values.
  std::copy(pixels.begin(), pixels.end(), image->pixels);
  const ::Cursor cursor = XcursorImageLoadCursor(display, image);
  XcursorImageDestroy(image);
  return cursor;
}

// A cursor of the program's resources: its mask bitmap holds the AND mask
// above the XOR mask.
::Cursor FromResource(Display* display, HCURSOR handle) {
  ICONINFO info{};
  if (!GetIconInfo(handle, &info)) return 0;
  ::Cursor cursor = 0;
  BITMAP bitmap{};
  if (info.hbmMask && GetObjectW(info.hbmMask, sizeof bitmap, &bitmap) && bitmap.bmBitsPixel == 1 &&
      bitmap.bmHeight >= 2 && bitmap.bmHeight % 2 == 0) {
    const int width = bitmap.bmWidth, height = bitmap.bmHeight / 2;
    // A 1-bit DIB has two palette entries, which GetDIBits fills in; BITMAPINFO alone has room for
    // one.
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colours[2];
    } dib{};
    dib.header.biSize = sizeof dib.header;
    dib.header.biWidth = width;
    dib.header.biHeight = -bitmap.bmHeight;  // top-down
    dib.header.biPlanes = 1;
    dib.header.biBitCount = 1;
    dib.header.biCompression = BI_RGB;
    // DIB rows are padded to 32 bits: a width of 32 gives 4 bytes, 33 gives 8.
    const size_t stride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    std::vector<BYTE> bits(stride * bitmap.bmHeight);
    HDC dc = CreateCompatibleDC(nullptr);
    const int lines = dc ? GetDIBits(dc, info.hbmMask, 0, bitmap.bmHeight, bits.data(),
                                     reinterpret_cast<BITMAPINFO*>(&dib), DIB_RGB_COLORS)
                         : 0;
    if (dc) DeleteDC(dc);
    if (lines == bitmap.bmHeight) {
      // For a 32x32 cursor the bitmap is 64 rows of 4 bytes, so the XOR mask starts at byte 128.
      const size_t half = stride * height;
      const auto pixels = PixelsOfMonochromeCursor(width, height, bits.data(), bits.data() + half, stride, half);
      if (!pixels.empty())
        cursor = FromPixels(display, width, height, pixels, static_cast<int>(info.xHotspot),
                            static_cast<int>(info.yHotspot));
    }
  }
  // GetIconInfo made these bitmaps for the caller, so they are deleted whether or not a cursor
  // came of them.
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  return cursor;
}

::Cursor Make(Display* display, HCURSOR handle) {
  // X has no hidden cursor, and None would show the parent window's, so one transparent pixel is
  // used.
  if (!handle) return FromPixels(display, 1, 1, std::vector<std::uint32_t>{0}, 0, 0);  // hidden
  if (const char* name = KestrinCursorThemeName(handle)) {
    for (const char* themeName : ThemeNamesOfCursor(name))
      if (::Cursor c = XcursorLibraryLoadCursor(display, themeName)) return c;
    return XCreateFontCursor(display, CoreShapeOfCursor(name));
  }
  if (::Cursor c = FromResource(display, handle)) return c;
  return XCreateFontCursor(display, CoreShapeOfCursor(nullptr));  // unreadable: the arrow
}

}  // namespace

void CursorShow(Display* display, HCURSOR handle, const ::Window* windows, size_t count) {
  if (!display) return;
  ::Cursor cursor = 0;
  {
    Cursors& c = Made();
    std::lock_guard lock(c.mutex);
    auto found = c.made.find(handle);
    if (found != c.made.end()) cursor = found->second;
  }
  if (!cursor) {
    // Made without the lock held, so two threads may both make a cursor for one handle; emplace
    // keeps the first and the later thread frees its own.
    cursor = Make(display, handle);
    Cursors& c = Made();
    std::lock_guard lock(c.mutex);
    auto [it, added] = c.made.emplace(handle, cursor);
    if (!added && cursor) XFreeCursor(display, cursor);
    cursor = it->second;
  }
  for (size_t i = 0; i < count; ++i) XDefineCursor(display, windows[i], cursor);
  XFlush(display);
}

void CursorForget(Display* display) {
  Cursors& c = Made();
  std::lock_guard lock(c.mutex);
  // With a null display the entries are only dropped, without a request to the server.
  for (auto& [handle, cursor] : c.made)
    if (cursor && display) XFreeCursor(display, cursor);
  c.made.clear();
}

}  // namespace kestrin::x11
