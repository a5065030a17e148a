// Bitmaps from module resources, and copies of bitmaps.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/WinError.h"
#include "platform/WinGdiBitmaps.h"
#include "platform/WinResources.h"
#include "platform/gdi/GdiState.h"

using namespace kestrin::gdi;

namespace {

// A bitmap of the given depth drawn from a DC's area by the nearest pixel.
HBITMAP Scaled(HDC source, int sw, int sh, int width, int height, int bitsPerPixel) {
  // Any depth but 1, 8 or 32, or a size that is not positive, is refused here before a DC is made.
  HBITMAP out = CreateBitmap(width, height, 1, static_cast<UINT>(bitsPerPixel), nullptr);
  if (!out) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, out);
  SetStretchBltMode(dc, COLORONCOLOR);
  const BOOL ok = StretchBlt(dc, 0, 0, width, height, source, 0, 0, sw, sh, SRCCOPY);
  // Puts the DC's own bitmap back, so the result is held by no DC and the caller can select it.
  SelectObject(dc, old);
  DeleteDC(dc);
  if (!ok) {
    DeleteObject(out);
    return nullptr;
  }
  return out;
}

}  // namespace

// Draws the resource into a 32-bit bitmap at its own size, whatever its depth, and makes a second,
// scaled one only when a different size is asked for. A zero width or height keeps that dimension.
// The caller owns the handle returned.
HBITMAP KestrinLoadBitmapResource(HINSTANCE instance, LPCWSTR name, int width, int height, UINT) {
  HRSRC resource = FindResourceW(instance, name, RT_BITMAP);
  if (!resource) return nullptr;
  const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(instance, resource)));
  const std::size_t size = SizeofResource(instance, resource);
  BITMAPINFOHEADER h{};
  if (!data || size < sizeof h) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  std::memcpy(&h, data, sizeof h);
  // Every size comes from the file: check each against the bytes there are.
  const std::int64_t rows = h.biHeight < 0 ? -std::int64_t{h.biHeight} : h.biHeight;
  // A biClrUsed of zero means a full table, 16 entries at 4 bits; above 8 bits no table is
  // counted.
  const std::int64_t colors = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : (std::int64_t{1} << h.biBitCount)) : 0;
  // Rows are padded to four bytes: 10 pixels at 24 bits are 240 bits, which take 32 bytes.
  const std::int64_t stride = ((std::int64_t{h.biWidth} * h.biBitCount + 31) / 32) * 4;
  const std::int64_t header = std::int64_t{h.biSize} + colors * 4;
  // The order of the tests matters: stride is known to be positive before the division, and header
  // to fit in size before the subtraction. The limit of 256 colours also bounds the copy into info
  // below.
  if (h.biSize < sizeof h || h.biSize > size || h.biWidth <= 0 || rows <= 0 || colors > 256 || stride <= 0 ||
      header > std::int64_t(size) || rows > (std::int64_t(size) - header) / stride) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // The colour table must sit right after the header for the drawing call.
  std::vector<std::uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
  std::memcpy(info.data(), &h, sizeof h);
  // A longer header is cut to the part copied, so its size must say so; otherwise the colour table
  // would be looked for too far on.
  reinterpret_cast<BITMAPINFOHEADER*>(info.data())->biSize = sizeof h;
  std::memcpy(info.data() + sizeof h, data + h.biSize, static_cast<std::size_t>(colors * 4));
  HBITMAP bitmap = CreateBitmap(h.biWidth, static_cast<int>(rows), 1, 32, nullptr);
  if (!bitmap) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const int drawn = SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(h.biWidth), static_cast<DWORD>(rows), 0, 0, 0,
                                      static_cast<UINT>(rows), data + header,
                                      reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
  HBITMAP result = bitmap;
  if (drawn != rows) {
    SetLastError(ERROR_INVALID_DATA);
    result = nullptr;
  } else if ((width && width != h.biWidth) || (height && height != rows)) {
    // The scaling reads through dc, so the full-size bitmap has to stay selected until it is done.
    result = Scaled(dc, h.biWidth, static_cast<int>(rows), width ? width : h.biWidth,
                    height ? height : static_cast<int>(rows), 32);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  // After a failure or a scaling the full-size bitmap is no longer wanted; it is deleted only once
  // dc has let go of it.
  if (result != bitmap) DeleteObject(bitmap);
  return result;
}

// A zero width or height means the image's own. The same size gives an exact clone, another size
// goes through Scaled.
HANDLE CopyImage(HANDLE image, UINT type, int width, int height, UINT flags) {
  Object* object = Find(image, Kind::Bitmap);
  if (type != KESTRIN_IMAGE_BITMAP || !object || width < 0 || height < 0) {
    if (type != KESTRIN_IMAGE_BITMAP) SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const Bitmap& b = *object->bitmap;
  const int w = width ? width : b.width, hgt = height ? height : b.height;
  // Returns the very same handle, and does so before LR_COPYDELETEORG is looked at, so the
  // original survives when both flags are set.
  if ((flags & LR_COPYRETURNORG) && w == b.width && hgt == b.height) return image;
  HANDLE copy;
  if (w == b.width && hgt == b.height) {
    auto clone = object->bitmap->Clone();
    // The clone has pixel memory of its own that no caller holds a pointer to, so it counts as a
    // plain bitmap.
    clone->dibSection = false;
    auto made = std::make_unique<Object>();
    made->kind = Kind::Bitmap;
    made->bitmap = std::move(clone);
    copy = Register(std::move(made));
  } else {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, image);
    copy = Scaled(dc, b.width, b.height, w, hgt, b.bitsPerPixel);
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  // The original goes only when a copy was made; after a failure the caller still has it.
  if (copy && (flags & LR_COPYDELETEORG)) DeleteObject(image);
  return copy;
}
