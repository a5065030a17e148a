/*
 * Lets GDI draw into memory: a pixmap owns a DIB section, a port owns a memory device context, and
 * the two point at each other while bound. Binding starts at the pixmap's SetPort, which creates
 * the bitmap and then has the port select it and set origin and clipping. A bitmap has to leave
 * the context before it can be deleted, so unbinding runs the other way round. CImage joins both
 * halves in one object and unbinds them itself before they are destroyed.
 */
#include "framework/draw/CImagePort.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/core/messaging/CException.h"

namespace Tarvo {

namespace {

constexpr std::int32_t kOutOfMemory = 14;

// Call this directly after the failing function, since another system call may overwrite the
// error. An error of 0 is reported as 14.
[[noreturn]] void ThrowLastError() {
  const DWORD error = GetLastError();
  throw CSystemError(error ? static_cast<std::int32_t>(error) : kOutOfMemory);
}

}  // namespace

// ------------------------------------------------------------ the pixmap

CDisplayPixmap::CDisplayPixmap(CImagePort* port, std::int32_t width, std::int32_t height)
    : CBasicPixmap(port ? port->GetDepth() : 32, width, height, 1, 4) {
  SetPort(port);
}

CDisplayPixmap::CDisplayPixmap(std::int32_t depth, std::int32_t width, std::int32_t height)
    : CBasicPixmap(depth, width, height, 1, 4) {}

// The copy gets a bitmap of its own with the same pixels. AttachPixmap is not called, so the port
// goes on drawing into the pixmap it already had.
CDisplayPixmap::CDisplayPixmap(const CDisplayPixmap& other) : CBasicPixmap(other), fPort(other.fPort) {
  if (fPort) {
    MakeBitmap();
    if (fBits && other.fBits)
      std::memcpy(fBits, other.fBits, static_cast<std::size_t>(std::min(fBitsSize, other.fBitsSize)));
  }
}

CDisplayPixmap& CDisplayPixmap::operator=(const CDisplayPixmap& other) {
  // Without this test, self-assignment would delete the very pixels it is about to copy.
  if (this == &other) return *this;
  DeleteBitmap();
  CBasicPixmap::operator=(other);
  fPort = other.fPort;
  if (fPort) {
    MakeBitmap();
    if (fBits && other.fBits)
      std::memcpy(fBits, other.fBits, static_cast<std::size_t>(std::min(fBitsSize, other.fBitsSize)));
  }
  return *this;
}

CDisplayPixmap::~CDisplayPixmap() { DeleteBitmap(); }

// The pixel memory belongs to the DIB section and goes with it, so fBits is only cleared, never
// freed. A second call does nothing.
void CDisplayPixmap::DeleteBitmap() {
  if (fBitmap) DeleteObject(fBitmap);
  fBitmap = nullptr;
  fBits = nullptr;
  fBitsSize = 0;
}

void CDisplayPixmap::MakeBitmap() {
  // CreateDIBSection refuses empty sizes, so a 0 by 0 pixmap gets a bitmap of one pixel while
  // fWidth and fHeight stay 0.
  const std::int32_t height = std::max(fHeight, 1);
  const std::int32_t rowBytes = fWidth >= 1 ? fRowBytes : RowBytesFor(fDepth, 1, fRowAlign);
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info{};
  // The negative height makes the bitmap top-down: the first row in memory is the top row.
  info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER),
                                 std::max(fWidth, 1),
                                 -height,
                                 1,
                                 static_cast<WORD>(fDepth),
                                 BI_RGB,
                                 0,
                                 2835,
                                 2835,
                                 0,
                                 0};
  if (fDepth < 9 && fPort) {
    // The port's palette colours (the layer has no palette indices).
    const auto& palette = fPort->GetPalette();
    std::copy_n(palette.begin(), std::min<std::size_t>(palette.size(), 256), info.colors);
  }
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(fPort ? fPort->GetSystemContext() : nullptr, reinterpret_cast<BITMAPINFO*>(&info),
                                    DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) ThrowLastError();
  fBitmap = bitmap;
  fBits = static_cast<std::uint8_t*>(bits);
  // Widened before multiplying, as 65536 bytes by 40000 rows would already exceed 32 bits.
  fBitsSize = std::int64_t{rowBytes} * height;
}

void CDisplayPixmap::SetSize(std::int32_t width, std::int32_t height) {
  // An unchanged size returns here, so the existing bitmap and its pixels are kept.
  if (width == fWidth && height == fHeight) return;
  CBasicPixmap::SetSize(width, height);
  if (fPort) {
    DeleteBitmap();
    MakeBitmap();
  }
}

void CDisplayPixmap::SetPort(CImagePort* port) {
  if (port == fPort) return;
  if (fPort) {
    CImagePort* old = fPort;
    fPort = nullptr;
    // The port puts its initial bitmap back first, because GDI does not delete a bitmap that is
    // still selected in a context.
    old->AttachPixmap(nullptr);
    DeleteBitmap();
  }
  if (!port) return;
  fPort = port;
  try {
    MakeBitmap();
  } catch (...) {
    // The pixmap stays bound with no bitmap.
    return;
  }
  port->AttachPixmap(this);
}

// -------------------------------------------------------------- the port

CImagePort::CImagePort(std::int32_t colorMode, std::int32_t depth) : fColorMode(colorMode), fDepth(depth) {
  fDc = CreateCompatibleDC(nullptr);
  if (!fDc) throw CSystemError(kOutOfMemory);
  // Kept because selecting it again is how the context lets go of a pixmap's bitmap.
  fInitialBitmap = GetCurrentObject(fDc, OBJ_BITMAP);
  if ((colorMode == 1 || colorMode == 2) && depth >= 1 && depth <= 8) {
    const std::int32_t n = 1 << depth;
    for (std::int32_t i = 0; i < n; ++i) {
      // Mode 2 runs from white to black with rounding: depth 2 gives 255, 170, 85, 0. Mode 1 gets
      // black entries only.
      const auto grey = colorMode == 2 && n > 1 ? static_cast<BYTE>(255 - (i * 255 + (n - 1) / 2) / (n - 1)) : BYTE{0};
      fPalette.push_back(RGBQUAD{grey, grey, grey, 0});
    }
  }
}

CImagePort::~CImagePort() {
  if (fDc) {
    SelectObject(fDc, fInitialBitmap);
    DeleteDC(fDc);
  }
}

// The frame starts at (0, 0) and gives only the size, while GetPortBounds answers with the
// pixmap's own bounds.
void CImagePort::GetPortFrame(CRectL& bounds) const {
  bounds = CRectL(0, 0, 0, 0);
  if (fPixmap) bounds = CRectL(0, 0, fPixmap->GetWidth(), fPixmap->GetHeight());
}

void CImagePort::GetPortBounds(CRectL& bounds) const { bounds = fPixmap ? fPixmap->GetBounds() : CRectL(0, 0, 0, 0); }

void CImagePort::SetOrigin(const CPointL& origin) {
  CSystemPort::SetOrigin(origin);
  if (fPixmap) fPixmap->SetOrigin(origin);
}

void CImagePort::SetState(const CPointL& origin, const CRegion& region) {
  CSystemPort::SetState(origin, region);
  if (fPixmap) fPixmap->SetOrigin(origin);
}

// The port keeps the pointer without owning the pixmap. If the pixmap has no bitmap, the pointer
// is still kept but the clip is empty, so nothing is drawn.
void CImagePort::AttachPixmap(CDisplayPixmap* pixmap) {
  fPixmap = pixmap;
  if (pixmap && pixmap->GetBitmap()) {
    SelectObject(fDc, pixmap->GetBitmap());
    ApplyPixmap();
  } else {
    SelectObject(fDc, fInitialBitmap);
    ClearPixmap();
  }
}

void CImagePort::SetPixmapBounds(const CRectL& bounds) {
  if (!fPixmap) return;
  // Deselected first so that SetBounds is free to replace the bitmap; whichever one exists
  // afterwards is selected again.
  SelectObject(fDc, fInitialBitmap);
  fPixmap->SetBounds(bounds);
  if (fPixmap->GetBitmap()) SelectObject(fDc, fPixmap->GetBitmap());
  ApplyPixmap();
}

void CImagePort::ApplyPixmap() {
  if (!fPixmap || !fDc) return;
  const CRectL b = fPixmap->GetBounds();
  SetWindowOrgEx(fDc, b.left, b.top, nullptr);
  // Maps the bounds' top-left corner to pixel (0, 0) and keeps 8-pixel brush patterns aligned to
  // logical coordinates. Bounds (10, 20, 110, 70) give a brush origin of (6, 4) and a clip of 100
  // by 50, counted in device pixels.
  SetBrushOrgEx(fDc, (-b.left) & 7, (-b.top) & 7, nullptr);
  HRGN clip = CreateRectRgn(0, 0, b.right - b.left, b.bottom - b.top);
  SelectClipRgn(fDc, clip);
  // SelectClipRgn works on a copy, so the region is still ours to delete.
  DeleteObject(clip);
}

void CImagePort::ClearPixmap() {
  if (!fDc) return;
  SetWindowOrgEx(fDc, 0, 0, nullptr);
  SetBrushOrgEx(fDc, 0, 0, nullptr);
  // An empty region blocks all drawing; passing no region would remove the clipping instead.
  HRGN clip = CreateRectRgn(0, 0, 0, 0);
  SelectClipRgn(fDc, clip);
  DeleteObject(clip);
}

CImage::CImage(std::int32_t colorMode, std::int32_t depth, std::int32_t width, std::int32_t height)
    : CImagePort(colorMode, depth), fOwned(depth, width, height) {
  // The port base is built before this member, so its context already exists. If the bitmap cannot
  // be made, SetPort returns quietly and the image has none.
  fOwned.SetPort(this);
}

// Members are destroyed before the base, so the context is still alive here and can release the
// bitmap before it is deleted.
CImage::~CImage() { fOwned.SetPort(nullptr); }

}  // namespace Tarvo
