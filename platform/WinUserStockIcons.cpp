// The system's stock icons (IDI_*), drawn by the layer: a shape in the
// icon's colour on a transparent ground, 32 x 32. They are what alerts
// show; nothing depends on their exact pixels.
#include <cstdint>
#include <vector>

#include "platform/WinIcon.h"
#include "platform/WinUserState.h"

namespace kestrin::user {

namespace {

constexpr int kSize = 32;

// Inside the icon's shape: a disc, or a triangle for the warning.
bool StockInside(int id, int x, int y) {
  const double cx = x + 0.5 - kSize / 2.0, cy = y + 0.5 - kSize / 2.0;
  if (id == 32515) {  // warning: apex up
    const double top = 2, bottom = kSize - 3;
    if (y + 0.5 < top || y + 0.5 > bottom) return false;
    const double half = (y + 0.5 - top) / (bottom - top) * (kSize / 2.0 - 1);
    return cx >= -half && cx <= half;
  }
  return cx * cx + cy * cy <= (kSize / 2.0 - 1) * (kSize / 2.0 - 1);
}

// The glyph in white: a bar with a dot below (or above for information).
bool StockGlyph(int id, int x, int y) {
  if (x < 14 || x > 17) return false;
  if (id == 32516) return (y >= 7 && y <= 10) || (y >= 13 && y <= 25);
  return (y >= 9 && y <= 19) || (y >= 22 && y <= 25);
}

std::uint32_t StockColour(int id) {
  switch (id) {
    case 32513: return 0xD03030;  // error
    case 32515: return 0xE8B000;  // warning
    case 32514: return 0x3070D0;  // question
    default: return 0x2060C0;     // information and the application icon
  }
}

}  // namespace

HICON LoadStockIcon(LPCWSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  const int id = static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
  if (id < 32512 || id > 32518) return nullptr;
  std::vector<std::uint32_t> colour(kSize * kSize, 0), mask(kSize * kSize, 0);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x);
      if (!StockInside(id, x, y)) {
        mask[i] = 0xFFFFFF;  // transparent
        continue;
      }
      colour[i] = 0xFF000000u | (StockGlyph(id, x, y) ? 0xFFFFFFu : StockColour(id));
    }
  HBITMAP colourBitmap = CreateBitmap(kSize, kSize, 1, 32, colour.data());
  HBITMAP maskBitmap = CreateBitmap(kSize, kSize, 1, 32, mask.data());
  ICONINFO info{TRUE, 0, 0, maskBitmap, colourBitmap};
  HICON icon = (colourBitmap && maskBitmap) ? CreateIconIndirect(&info) : nullptr;
  if (colourBitmap) DeleteObject(colourBitmap);
  if (maskBitmap) DeleteObject(maskBitmap);
  return icon;
}

}  // namespace kestrin::user
