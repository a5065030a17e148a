// Device-independent bitmaps given by the caller: read out of bitmaps and
// drawn into device contexts.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/WinError.h"
#include "platform/gdi/GdiState.h"

using namespace kestrin::gdi;

namespace {

bool SupportedDepth(int bitCount) {
  return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24 || bitCount == 32;
}

std::size_t DibStride(int width, int bitCount) { return ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4; }

// Checks a caller's header; answers false with ERROR_INVALID_PARAMETER.
bool ValidHeader(const BITMAPINFO* info, UINT usage) {
  if (!info || usage != DIB_RGB_COLORS || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
      info->bmiHeader.biPlanes != 1 || info->bmiHeader.biCompression != BI_RGB ||
      !SupportedDepth(info->bmiHeader.biBitCount) || info->bmiHeader.biWidth <= 0 || info->bmiHeader.biHeight == 0 ||
      info->bmiHeader.biHeight == std::numeric_limits<LONG>::min()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

int DibHeight(const BITMAPINFOHEADER& h) { return h.biHeight < 0 ? -h.biHeight : h.biHeight; }

const RGBQUAD* ColorTable(const BITMAPINFO* info) {
  return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const char*>(info) + info->bmiHeader.biSize);
}

int ColorCount(const BITMAPINFOHEADER& h) {
  if (h.biBitCount > 8) return 0;
  const DWORD full = 1u << h.biBitCount;
  return static_cast<int>(h.biClrUsed && h.biClrUsed < full ? h.biClrUsed : full);
}

// The caller's stored rows [firstScan, firstScan + lines) as a 32-bit
// bitmap of the DIB's whole size, in the DIB's own row order. Rows the
// caller did not give stay zero.
std::shared_ptr<Bitmap> DecodeRows(const BITMAPINFO* info, const void* bits, int firstScan, int lines) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  auto bitmap = std::make_shared<Bitmap>();
  if (!bitmap->Allocate(h.biWidth, DibHeight(h), 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bitmap->bottomUp = h.biHeight > 0;
  bitmap->dibSection = true;
  const std::size_t stride = DibStride(h.biWidth, h.biBitCount);
  const RGBQUAD* table = ColorTable(info);
  const int colors = ColorCount(h);
  auto lookup = [&](unsigned index) -> std::uint32_t {
    if (static_cast<int>(index) >= colors) return 0;
    const RGBQUAD& c = table[index];
    return std::uint32_t{c.rgbRed} << 16 | std::uint32_t{c.rgbGreen} << 8 | c.rgbBlue;
  };
  const auto* source = static_cast<const std::uint8_t*>(bits);
  for (int s = 0; s < lines; ++s) {
    const std::uint8_t* in = source + static_cast<std::size_t>(s) * stride;
    auto* out =
        reinterpret_cast<std::uint32_t*>(bitmap->bits + static_cast<std::size_t>(firstScan + s) * bitmap->stride);
    for (int x = 0; x < h.biWidth; ++x) {
      switch (h.biBitCount) {
        case 32: std::memcpy(&out[x], in + x * 4, 4); break;
        case 24:
          out[x] = std::uint32_t{in[x * 3]} | std::uint32_t{in[x * 3 + 1]} << 8 | std::uint32_t{in[x * 3 + 2]} << 16;
          break;
        case 8: out[x] = lookup(in[x]); break;
        case 4: out[x] = lookup((in[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu); break;
        default: out[x] = lookup((in[x >> 3] >> (7 - (x & 7))) & 1u); break;
      }
    }
  }
  return bitmap;
}

// A memory DC holding `bitmap`, freed with the object.
struct TemporaryDc {
  HDC dc = nullptr;
  HBITMAP handle = nullptr;
  HGDIOBJ old = nullptr;
  explicit TemporaryDc(std::shared_ptr<Bitmap> bitmap) {
    auto object = std::make_unique<Object>();
    object->kind = Kind::Bitmap;
    object->bitmap = std::move(bitmap);
    handle = static_cast<HBITMAP>(Register(std::move(object)));
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, handle);
  }
  ~TemporaryDc() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(handle);
  }
  TemporaryDc(const TemporaryDc&) = delete;
  TemporaryDc& operator=(const TemporaryDc&) = delete;
};

}  // namespace

int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int sx, int sy, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
  if (!DcOf(dc)) return 0;
  if (!ValidHeader(info, usage) || !bits) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const int dibHeight = DibHeight(h);
  if (startScan >= static_cast<UINT>(dibHeight) || lines == 0) return 0;
  const int given = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(dibHeight) - startScan));
  auto bitmap = DecodeRows(info, bits, static_cast<int>(startScan), given);
  if (!bitmap) return 0;
  const int w = static_cast<int>(std::min<DWORD>(width, static_cast<DWORD>(std::numeric_limits<int>::max())));
  const int hgt = static_cast<int>(std::min<DWORD>(height, static_cast<DWORD>(std::numeric_limits<int>::max())));
  // Source rows in top-down terms. A bottom-up DIB counts its source y, and
  // its scan lines, from the bottom.
  std::int64_t top;
  std::int64_t rowsFirst, rowsEnd;  // the rows the caller gave
  if (bitmap->bottomUp) {
    top = std::int64_t{dibHeight} - sy - hgt;
    rowsFirst = std::int64_t{dibHeight} - startScan - given;
    rowsEnd = std::int64_t{dibHeight} - startScan;
  } else {
    top = sy;
    rowsFirst = startScan;
    rowsEnd = std::int64_t{startScan} + given;
  }
  const std::int64_t from = std::max<std::int64_t>(top, rowsFirst);
  const std::int64_t to = std::min<std::int64_t>(top + hgt, rowsEnd);
  if (from < to && w > 0) {
    TemporaryDc source(bitmap);
    BitBlt(dc, x, static_cast<int>(y + (from - top)), w, static_cast<int>(to - from), source.dc, sx,
           static_cast<int>(from), SRCCOPY);
  }
  return given;
}

int StretchDIBits(HDC dc, int x, int y, int width, int height, int sx, int sy, int sw, int sh, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop) {
  if (!DcOf(dc)) return 0;
  if (!ValidHeader(info, usage) || !bits) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int dibHeight = DibHeight(info->bmiHeader);
  auto bitmap = DecodeRows(info, bits, 0, dibHeight);
  if (!bitmap) return 0;
  const std::int64_t top = bitmap->bottomUp ? std::int64_t{dibHeight} - sy - sh : sy;
  if (top < std::numeric_limits<int>::min() || top > std::numeric_limits<int>::max()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  TemporaryDc source(bitmap);
  if (!StretchBlt(dc, x, y, width, height, source.dc, sx, static_cast<int>(top), sw, sh, rop)) return 0;
  return sh;
}

int GetDIBits(HDC dc, HBITMAP handle, UINT startScan, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  if (!DcOf(dc)) return 0;
  Object* object = Find(handle, Kind::Bitmap);
  if (!object) return 0;
  if (!info || usage != DIB_RGB_COLORS || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const Bitmap& b = *object->bitmap;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biBitCount == 0) {
    // Only the description is asked for.
    h.biWidth = b.width;
    h.biHeight = b.height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(b.bitsPerPixel);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(DibStride(b.width, b.bitsPerPixel) * b.height);
    h.biClrUsed = 0;
    h.biClrImportant = 0;
    return 1;
  }
  // Palette formats only for a bitmap of that same depth, whose colour
  // table is answered; direct colours from any bitmap.
  const bool indexed = h.biBitCount <= 8;
  if (!SupportedDepth(h.biBitCount) || h.biPlanes != 1 || h.biCompression != BI_RGB ||
      (indexed && h.biBitCount != b.bitsPerPixel) || (h.biBitCount == 4)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (indexed) {
    auto* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<char*>(info) + h.biSize);
    const std::size_t count = std::size_t{1} << h.biBitCount;
    for (std::size_t i = 0; i < count; ++i) table[i] = i < b.palette.size() ? b.palette[i] : RGBQUAD{0, 0, 0, 0};
  }
  const std::size_t stride = DibStride(b.width, h.biBitCount);
  h.biSizeImage = static_cast<DWORD>(stride * b.height);
  if (!bits) return b.height;
  if (h.biWidth != b.width || h.biHeight == 0 || h.biHeight == std::numeric_limits<LONG>::min() ||
      DibHeight(h) != b.height) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool bottomUp = h.biHeight > 0;
  if (startScan >= static_cast<UINT>(b.height)) return 0;
  const int count = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(b.height) - startScan));
  auto* out = static_cast<std::uint8_t*>(bits);
  for (int s = 0; s < count; ++s) {
    const int stored = static_cast<int>(startScan) + s;
    const int row = bottomUp ? b.height - 1 - stored : stored;
    std::uint8_t* o = out + static_cast<std::size_t>(s) * stride;
    if (indexed) {
      std::memcpy(o, b.Row(row), std::min<std::size_t>(stride, static_cast<std::size_t>(b.stride)));
      continue;
    }
    std::memset(o, 0, stride);
    for (int x = 0; x < b.width; ++x) {
      const std::uint32_t raw = b.Get(x, row);
      std::uint32_t value = raw;
      if (b.bitsPerPixel != 32) {
        const COLORREF c = b.ToColor(raw);
        value = std::uint32_t{GetRValue(c)} << 16 | std::uint32_t{GetGValue(c)} << 8 | GetBValue(c);
      }
      if (h.biBitCount == 32) {
        std::memcpy(o + x * 4, &value, 4);
      } else {
        o[x * 3] = static_cast<std::uint8_t>(value);
        o[x * 3 + 1] = static_cast<std::uint8_t>(value >> 8);
        o[x * 3 + 2] = static_cast<std::uint8_t>(value >> 16);
      }
    }
  }
  return count;
}
