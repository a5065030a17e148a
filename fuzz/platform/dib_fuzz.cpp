// Device-independent bitmaps as a caller hands them over: eight parameter
// bytes, then a DIB header, its colour table and its rows. The bytes are
// padded to what the header declares (the calls trust their caller for
// that); drawing, stretching and reading back must refuse a bad header
// and otherwise stay inside the bitmaps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/WinGdi.h"
#include "platform/WinGdiBitmaps.h"
#include "platform/Windows.h"

namespace dib_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr std::size_t kParams = 8;
  if (size < kParams + sizeof(BITMAPINFOHEADER) || size > (1u << 20)) return 0;
  const auto* p = reinterpret_cast<const int8_t*>(data);
  BITMAPINFOHEADER h;
  std::memcpy(&h, data + kParams, sizeof h);
  // What the header says the caller gives.
  const std::uint64_t headerBytes = std::min<std::uint64_t>(h.biSize, 1024);
  const std::uint64_t colors = h.biBitCount <= 8 ? (std::uint64_t{1} << std::min<WORD>(h.biBitCount, 8)) : 0;
  const std::int64_t width = h.biWidth, height = h.biHeight < 0 ? -std::int64_t{h.biHeight} : h.biHeight;
  const std::uint64_t stride = width > 0 ? ((std::uint64_t(width) * h.biBitCount + 31) / 32) * 4 : 0;
  const std::uint64_t rows = stride * std::uint64_t(height);
  if (h.biSize > 1024 || width > 4096 || height > 4096 || rows > (4u << 20)) return 0;
  std::vector<std::uint8_t> info(std::max<std::uint64_t>(headerBytes, sizeof h) + colors * 4, 0);
  const std::size_t given = std::min(info.size(), size - kParams);
  std::memcpy(info.data(), data + kParams, given);
  std::vector<std::uint8_t> bits(std::max<std::uint64_t>(rows, 1), 0);
  std::memcpy(bits.data(), data + kParams + given, std::min(bits.size(), size - kParams - given));
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());

  static HDC dc = [] {
    HDC memory = CreateCompatibleDC(nullptr);
    SelectObject(memory, CreateBitmap(16, 16, 1, 32, nullptr));
    return memory;
  }();
  const UINT startScan = std::uint8_t(p[6]), lines = std::uint8_t(p[7]);
  const int drawn = SetDIBitsToDevice(dc, p[0], p[1], std::uint8_t(p[2]), std::uint8_t(p[3]), p[4], p[5], startScan,
                                      lines, bits.data(), bmi, DIB_RGB_COLORS);
  if (drawn < 0 || std::uint64_t(drawn) > std::uint64_t(height) || std::uint64_t(drawn) > lines) std::abort();
  StretchDIBits(dc, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], bits.data(), bmi, DIB_RGB_COLORS, SRCCOPY);

  // Read the target back through the same header, as far as it describes a
  // bitmap GetDIBits can fill.
  if (h.biBitCount == 32 || h.biBitCount == 24) {
    std::vector<std::uint8_t> back(info);
    auto* out = reinterpret_cast<BITMAPINFO*>(back.data());
    out->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    out->bmiHeader.biWidth = 16;
    out->bmiHeader.biHeight = h.biHeight < 0 ? -16 : 16;
    out->bmiHeader.biPlanes = 1;
    out->bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> pixels(16 * 16 * 4);
    HBITMAP target = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
    const int read = GetDIBits(dc, target, startScan % 17, lines % 17, pixels.data(), out, DIB_RGB_COLORS);
    if (read < 0 || read > 16) std::abort();
  }
  return 0;
}

}  // namespace dib_fuzz
