// Outside bytes as bitmap resources (a DIB header, its colour table and its
// rows): loading refuses what the bytes do not hold, and a bitmap that loads
// has the size asked for, can be read back as a DIB and copied scaled.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/WinGdiBitmaps.h"
#include "platform/WinIcon.h"
#include "platform/WinResources.h"
#include "platform/Windows.h"

namespace bitmap_resource_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  static HMODULE module = KestrinCreateResourceModule();
  // The last byte asks for a size: 0 the bitmap's own, else up to 15 × 15.
  const int asked = data[size - 1] & 0xF;
  const KestrinResourceEntry entries[] = {{"#2", "#1", data, size - 1}};
  KestrinRegisterResources(module, entries, 1);
  HANDLE image = LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_BITMAP, asked, asked, 0);
  if (!image) return 0;
  auto bitmap = static_cast<HBITMAP>(image);
  BITMAP b{};
  if (!GetObjectW(bitmap, sizeof b, &b) || b.bmWidth <= 0 || b.bmHeight <= 0) std::abort();
  if (asked && (b.bmWidth != asked || b.bmHeight != asked)) std::abort();
  // Read back as a 32-bit DIB.
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = b.bmWidth;
  info.bmiHeader.biHeight = -b.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> rows(std::size_t(b.bmWidth) * std::size_t(b.bmHeight) * 4);
  if (GetDIBits(dc, bitmap, 0, UINT(b.bmHeight), rows.data(), &info, DIB_RGB_COLORS) != b.bmHeight) std::abort();
  DeleteDC(dc);
  HANDLE copy = CopyImage(bitmap, IMAGE_BITMAP, 3, 2, 0);
  if (!copy) std::abort();
  DeleteObject(copy);
  DeleteObject(bitmap);
  return 0;
}

}  // namespace bitmap_resource_fuzz
