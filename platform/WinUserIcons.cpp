// Icons: the layer keeps each icon's pixels (32-bit BGRA, straight alpha)
// and its AND mask; bitmaps are only made when a caller asks for them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/WinGdiBitmaps.h"
#include "platform/WinIcon.h"
#include "platform/WinResources.h"
#include "platform/WinUser.h"
#include "platform/WinUserState.h"

#ifndef ERROR_INVALID_CURSOR_HANDLE
#define ERROR_INVALID_CURSOR_HANDLE 1402L
#endif

namespace {

// A colour icon has width x height entries in both pixels and mask. A monochrome one has no
// pixels, and its mask holds the AND rows followed by the XOR rows. Code that indexes either
// vector depends on this.
struct Icon {
  bool color = true;
  bool cursor = false;  // answers its hot spot; fIcon is FALSE
  bool shared = false;  // LR_SHARED: loaded once, never destroyed
  int hotX = 0;
  int hotY = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // colour icons: BGRA, top-down
  std::vector<std::uint8_t> mask;     // one byte per pixel, 1 = transparent; monochrome: 2 x height rows
};

// Owns the icons and guards them with a mutex of its own, separate from the window state's.
struct IconTable {
  std::mutex mutex;
  std::unordered_map<HICON, std::unique_ptr<Icon>> icons;
};

IconTable& Table() {
  static IconTable table;
  return table;
}

// The handle is the address of the icon itself, so it has to be read before the pointer moves into
// the table.
HICON AddIcon(std::unique_ptr<Icon> icon) {
  HICON handle = reinterpret_cast<HICON>(icon.get());
  IconTable& table = Table();
  std::lock_guard lock(table.mutex);
  table.icons.emplace(handle, std::move(icon));
  return handle;
}

// Reads little-endian bytes one at a time, so p needs no alignment: 28 00 00 00 in hex gives 40.
// The top byte is widened first so that the shift by 24 stays unsigned.
std::uint32_t Read32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24; }
std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// One image of an icon file, decoded; false for anything malformed.
bool DecodeDib(const std::uint8_t* data, std::size_t size, Icon& icon) {
  // 40 bytes is the size of a BITMAPINFOHEADER, which the fixed offsets below read from.
  if (size < 40 || Read32(data) < 40) return false;
  const std::uint32_t headerSize = Read32(data);
  const auto width = static_cast<std::int32_t>(Read32(data + 4));
  // The header's height counts the colour rows and the mask rows together, so a 32-pixel image
  // states 64 and an odd value is malformed.
  const auto doubled = static_cast<std::int32_t>(Read32(data + 8));
  const std::uint16_t bpp = Read16(data + 14);
  const std::uint32_t compression = Read32(data + 16);
  if (width <= 0 || width > 1024 || doubled <= 0 || doubled % 2 != 0 || doubled / 2 > 1024 || compression != 0 ||
      (bpp != 32 && bpp != 24) || headerSize > size)
    return false;
  const int height = doubled / 2;
  // Rows are padded to whole 32-bit units. At 24 bits a width of 17 takes 408 bits, so 13 units or
  // 52 bytes, and its mask row takes 4.
  const std::size_t colorStride = ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
  const std::size_t maskStride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
  const std::size_t need = headerSize + colorStride * height + maskStride * height;
  // The loops below index without further checks, so the whole image has to fit before they start.
  if (need > size) return false;
  const std::uint8_t* color = data + headerSize;
  const std::uint8_t* mask = color + colorStride * height;
  icon.color = true;
  icon.width = width;
  icon.height = height;
  icon.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  icon.mask.assign(static_cast<std::size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    const int row = height - 1 - y;  // bottom-up
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = color + row * colorStride + static_cast<std::size_t>(x) * (bpp / 8);
      // Mask bits run from the highest bit down: x = 10 is in byte 1, shifted right by 5.
      const bool transparent = (mask[row * maskStride + x / 8] >> (7 - x % 8)) & 1;
      // A 32-bit image brings its own alpha. A 24-bit one has none, so the mask decides between 0
      // and 255.
      const std::uint32_t alpha = bpp == 32 ? p[3] : (transparent ? 0 : 255);
      icon.pixels[static_cast<std::size_t>(y) * width + x] = p[0] | p[1] << 8 | p[2] << 16 | alpha << 24;
      icon.mask[static_cast<std::size_t>(y) * width + x] = transparent ? 1 : 0;
    }
  }
  return true;
}

// The icon-file directory's best image for the size, decoded.
bool DecodeIconFile(const std::uint8_t* data, std::size_t size, int width, int height, Icon& icon) {
  if (size < 6 || Read16(data) != 0 || Read16(data + 2) != 1) return false;
  const int count = Read16(data + 4);
  if (count == 0 || size < 6 + 16 * static_cast<std::size_t>(count)) return false;
  int best = -1;
  long bestScore = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* entry = data + 6 + 16 * i;
    // A size byte of 0 stands for 256, which does not fit in a byte.
    const int w = entry[0] ? entry[0] : 256;
    const int h = entry[1] ? entry[1] : 256;
    const int bpp = Read16(entry + 6);
    // Exact sizes first, then the smallest larger image, then the largest
    // smaller one; deeper colour breaks ties.
    long score;
    // For a 32 x 32 request, an exact image scores 0, a 48 x 48 one 1000032 and a 16 x 16 one
    // 2000032, so a larger image beats a smaller one whatever the distance.
    if (w == width && h == height) {
      score = 0;
    } else if (w >= width && h >= height) {
      score = 1'000'000L + (w - width) + (h - height);
    } else {
      score = 2'000'000L + (width - w) + (height - h);
    }
    // The depth adds between 1 and 64 to a score scaled by 64, so it decides only between equal
    // sizes: 32 bits add 32 and 8 bits add 56. The lower score wins, and a full tie keeps the
    // earlier entry.
    score = score * 64 + (64 - std::min(bpp, 63));
    if (best < 0 || score < bestScore) {
      best = i;
      bestScore = score;
    }
  }
  const std::uint8_t* entry = data + 6 + 16 * best;
  const std::uint32_t bytes = Read32(entry + 8);
  const std::uint32_t offset = Read32(entry + 12);
  // Comparing with size - offset, once offset is known to be in range, avoids a sum that could
  // overflow.
  if (offset > size || bytes > size - offset) return false;
  return DecodeDib(data + offset, bytes, icon);
}

// A cursor file: the icon directory with type 2 and each entry's hot spot
// in place of its planes and bit count. The first image is taken; it is a
// 1-bit DIB of twice the height, XOR rows then AND rows, bottom-up.
bool DecodeCursorFile(const std::uint8_t* data, std::size_t size, Icon& icon) {
  if (size < 6 + 16 || Read16(data) != 0 || Read16(data + 2) != 2 || Read16(data + 4) == 0) return false;
  const std::uint8_t* entry = data + 6;
  const std::uint32_t bytes = Read32(entry + 8);
  const std::uint32_t offset = Read32(entry + 12);
  // Room for a 40-byte header and two 4-byte palette entries is needed before either is read; it
  // also keeps bytes - 8 below from wrapping.
  if (offset > size || bytes > size - offset || bytes < 40 + 8) return false;
  const std::uint8_t* dib = data + offset;
  const std::uint32_t headerSize = Read32(dib);
  const auto width = static_cast<std::int32_t>(Read32(dib + 4));
  const auto doubled = static_cast<std::int32_t>(Read32(dib + 8));
  if (headerSize < 40 || headerSize > bytes - 8 || width <= 0 || width > 256 || doubled <= 0 || doubled % 2 != 0 ||
      doubled / 2 > 256 || Read16(dib + 14) != 1 || Read32(dib + 16) != 0)
    return false;
  const int height = doubled / 2;
  const std::size_t stride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
  const std::uint8_t* palette = dib + headerSize;
  if (headerSize + 8 + 2 * stride * height > bytes) return false;
  // The XOR bit names a palette entry; a light entry 1 is white.
  const bool oneIsWhite = palette[4] + palette[5] + palette[6] >= palette[0] + palette[1] + palette[2];
  const std::uint8_t* xorBits = palette + 8;
  const std::uint8_t* andBits = xorBits + stride * height;
  icon.color = false;
  icon.cursor = true;
  icon.width = width;
  icon.height = height;
  // The hot spot is kept inside the image: 40 in a 32-pixel-wide cursor becomes 31.
  icon.hotX = std::min<int>(Read16(entry + 4), width - 1);
  icon.hotY = std::min<int>(Read16(entry + 6), height - 1);
  icon.pixels.clear();
  icon.mask.assign(static_cast<std::size_t>(width) * 2 * height, 0);
  for (int y = 0; y < height; ++y) {
    const std::size_t row = static_cast<std::size_t>(height - 1 - y) * stride;  // bottom-up
    for (int x = 0; x < width; ++x) {
      const bool andBit = (andBits[row + x / 8] >> (7 - x % 8)) & 1;
      // Brings both palette orders to one meaning, so a stored 1 is the light colour even when the
      // file lists that entry first.
      const bool xorBit = ((xorBits[row + x / 8] >> (7 - x % 8)) & 1) == (oneIsWhite ? 1 : 0);
      icon.mask[static_cast<std::size_t>(y) * width + x] = andBit ? 1 : 0;
      // The XOR plane follows the AND plane: in a 32 x 32 cursor, XOR row 0 is row 32 of the mask.
      icon.mask[static_cast<std::size_t>(height + y) * width + x] = xorBit ? 1 : 0;
    }
  }
  return true;
}

HANDLE LoadCursorResource(HINSTANCE instance, LPCWSTR name, UINT flags) {
  HRSRC resource = FindResourceW(instance, name, RT_GROUP_CURSOR);
  if (!resource) return nullptr;
  // Shared cursors are loaded once per resource and never destroyed.
  static std::mutex sharedMutex;
  static std::unordered_map<HRSRC, HICON> shared;
  // Only shared loads take this lock. They hold it from the lookup until the handle is stored, so
  // two threads cannot load the same cursor twice.
  std::unique_lock lock(sharedMutex, std::defer_lock);
  if (flags & LR_SHARED) {
    lock.lock();
    if (auto it = shared.find(resource); it != shared.end()) return it->second;
  }
  const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(instance, resource)));
  auto icon = std::make_unique<Icon>();
  if (!data || !DecodeCursorFile(data, SizeofResource(instance, resource), *icon)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // The mark makes DestroyIcon leave the cursor alone, which keeps the handle in the shared map
  // valid.
  icon->shared = (flags & LR_SHARED) != 0;
  HICON handle = AddIcon(std::move(icon));
  if (flags & LR_SHARED) shared.emplace(resource, handle);
  return handle;
}

// Takes the nearest source pixel by integer division: going from 16 to 32 wide, x = 5 reads column
// 2 and x = 31 reads column 15. It needs a colour icon, because it reads pixels and treats the
// mask as a single plane.
void Scale(Icon& icon, int width, int height) {
  if (icon.width == width && icon.height == height) return;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  std::vector<std::uint8_t> mask(pixels.size());
  for (int y = 0; y < height; ++y) {
    const int sy = static_cast<int>(static_cast<long>(y) * icon.height / height);
    for (int x = 0; x < width; ++x) {
      const int sx = static_cast<int>(static_cast<long>(x) * icon.width / width);
      pixels[static_cast<std::size_t>(y) * width + x] = icon.pixels[static_cast<std::size_t>(sy) * icon.width + sx];
      mask[static_cast<std::size_t>(y) * width + x] = icon.mask[static_cast<std::size_t>(sy) * icon.width + sx];
    }
  }
  icon.width = width;
  icon.height = height;
  icon.pixels = std::move(pixels);
  icon.mask = std::move(mask);
}

// Reads a bitmap through a memory DC, so that any bitmap kind works.
template <class Fn>
bool ForEachPixel(HBITMAP bitmap, int width, int height, Fn fn) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return false;
  HGDIOBJ old = SelectObject(dc, bitmap);
  if (!old) {
    DeleteDC(dc);
    return false;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) fn(x, y, GetPixel(dc, x, y));
  // The caller's bitmap has to leave the DC before the DC is deleted, so the old one is selected
  // back first.
  SelectObject(dc, old);
  DeleteDC(dc);
  return true;
}

}  // namespace

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags) {
  if (type == IMAGE_BITMAP && !(flags & LR_LOADFROMFILE) && width >= 0 && height >= 0)
    return KestrinLoadBitmapResource(instance, name, width, height, flags);
  // Cursors keep their own size: the program's are all 32 x 32.
  if (type == IMAGE_CURSOR && !(flags & LR_LOADFROMFILE) && width >= 0 && height >= 0)
    return LoadCursorResource(instance, name, flags);
  if (type != IMAGE_ICON || (flags & LR_LOADFROMFILE) || width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HRSRC resource = FindResourceW(instance, name, RT_GROUP_ICON);
  if (!resource) return nullptr;
  const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(instance, resource)));
  const std::size_t size = SizeofResource(instance, resource);
  // LR_DEFAULTSIZE fills in only the dimensions given as 0, and does so before the image is
  // chosen.
  if (flags & LR_DEFAULTSIZE) {
    if (width == 0) width = 32;
    if (height == 0) height = 32;
  }
  auto icon = std::make_unique<Icon>();
  if (!data || !DecodeIconFile(data, size, width, height, *icon)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // A dimension still at 0 keeps the size of the chosen image.
  Scale(*icon, width ? width : icon->width, height ? height : icon->height);
  return AddIcon(std::move(icon));
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  // Without a module the system's stock icons come first.
  if (!instance)
    if (HICON stock = kestrin::user::LoadStockIcon(name)) return stock;
  // Also reached without a module when no stock icon has this name.
  return static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
}

// Copies the pixels out of the caller's bitmaps and keeps no reference to them, so the caller
// still owns and deletes both.
HICON CreateIconIndirect(PICONINFO info) {
  BITMAP maskInfo{};
  if (!info || !info->hbmMask || GetObjectW(info->hbmMask, sizeof maskInfo, &maskInfo) == 0 || maskInfo.bmWidth <= 0 ||
      maskInfo.bmHeight <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto icon = std::make_unique<Icon>();
  icon->width = maskInfo.bmWidth;
  icon->color = info->hbmColor != nullptr;
  const int maskRows = maskInfo.bmHeight;
  // Without a colour bitmap the mask holds the AND and XOR halves one above the other, so a 32 x
  // 64 mask makes a 32 x 32 icon. A mask of one row would give height 0 and is refused.
  icon->height = icon->color ? maskRows : maskRows / 2;
  if (icon->height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  icon->mask.assign(static_cast<std::size_t>(icon->width) * maskRows, 0);
  if (!ForEachPixel(info->hbmMask, icon->width, maskRows, [&](int x, int y, COLORREF c) {
        icon->mask[static_cast<std::size_t>(y) * icon->width + x] = (c & 0xFFFFFF) != 0 ? 1 : 0;
      })) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (icon->color) {
    BITMAP colorInfo{};
    if (GetObjectW(info->hbmColor, sizeof colorInfo, &colorInfo) == 0 || colorInfo.bmWidth != icon->width ||
        std::abs(colorInfo.bmHeight) != icon->height) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    icon->mask.resize(static_cast<std::size_t>(icon->width) * icon->height);
    icon->pixels.assign(icon->mask.size(), 0);
    // A 32-bit DIB section carries alpha, which GetPixel does not report.
    DIBSECTION section{};
    // GetObjectW fills a whole DIBSECTION only for a DIB section; for other bitmaps the size
    // differs and alpha comes from the mask.
    const bool isSection = GetObjectW(info->hbmColor, sizeof section, &section) == static_cast<int>(sizeof section);
    const auto* alpha =
        isSection && colorInfo.bmBitsPixel == 32 ? static_cast<const std::uint8_t*>(colorInfo.bmBits) : nullptr;
    const bool bottomUp = isSection && section.dsBmih.biHeight > 0;
    ForEachPixel(info->hbmColor, icon->width, icon->height, [&](int x, int y, COLORREF c) {
      const std::size_t i = static_cast<std::size_t>(y) * icon->width + x;
      std::uint32_t a = icon->mask[i] ? 0 : 255;
      if (alpha) {
        // GetPixel counts rows from the top, but a positive height stores the bottom row first:
        // with 32 rows, y = 0 is found in row 31.
        const int row = bottomUp ? icon->height - 1 - y : y;
        a = alpha[static_cast<std::size_t>(row) * colorInfo.bmWidthBytes + 4 * x + 3];
      }
      // A COLORREF has red in its lowest byte and the stored pixel has blue there, so the two swap
      // places.
      icon->pixels[i] = GetBValue(c) | GetGValue(c) << 8 | GetRValue(c) << 16 | a << 24;
    });
  }
  return AddIcon(std::move(icon));
}

BOOL GetIconInfo(HICON handle, PICONINFO info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Icon copy;
  {
    IconTable& table = Table();
    std::lock_guard lock(table.mutex);
    auto it = table.icons.find(handle);
    if (it == table.icons.end()) {
      SetLastError(ERROR_INVALID_CURSOR_HANDLE);
      return FALSE;
    }
    // The copy lets the bitmaps be built without the lock, even if another thread destroys the
    // icon meanwhile.
    copy = *it->second;
  }
  // A monochrome icon returns both planes in one mask of double height, the same layout that
  // CreateIconIndirect takes.
  const int maskRows = copy.color ? copy.height : 2 * copy.height;
  // CreateBitmap expects rows padded to 16 bits, not 32 as in a DIB: a width of 17 takes 4 bytes
  // and a width of 16 takes 2.
  const std::size_t maskStride = ((static_cast<std::size_t>(copy.width) + 15) / 16) * 2;
  std::vector<std::uint8_t> maskBits(maskStride * maskRows, 0);
  for (int y = 0; y < maskRows; ++y)
    for (int x = 0; x < copy.width; ++x)
      if (copy.mask[static_cast<std::size_t>(y) * copy.width + x]) maskBits[y * maskStride + x / 8] |= 0x80 >> (x % 8);
  info->fIcon = copy.cursor ? FALSE : TRUE;
  // Icons have no hot spot of their own and answer with their centre.
  info->xHotspot = static_cast<DWORD>(copy.cursor ? copy.hotX : copy.width / 2);
  info->yHotspot = static_cast<DWORD>(copy.cursor ? copy.hotY : copy.height / 2);
  info->hbmColor = nullptr;
  // The bitmaps made here belong to the caller, who has to delete them.
  info->hbmMask = CreateBitmap(copy.width, maskRows, 1, 1, maskBits.data());
  if (!info->hbmMask) return FALSE;
  if (copy.color) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = copy.width;
    // The negative height asks for top-down rows, which matches the stored order. With 32 bits per
    // pixel there is no row padding, so a single copy fills the section.
    bi.bmiHeader.biHeight = -copy.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    info->hbmColor = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!info->hbmColor) {
      // On failure the caller gets no bitmap at all, so the mask made above is released here.
      DeleteObject(info->hbmMask);
      info->hbmMask = nullptr;
      return FALSE;
    }
    std::memcpy(bits, copy.pixels.data(), copy.pixels.size() * sizeof(std::uint32_t));
  }
  return TRUE;
}

BOOL DestroyIcon(HICON handle) {
  IconTable& table = Table();
  // Declared before the lock, so it is destroyed after it: the icon's memory is freed once the
  // table is unlocked.
  std::unique_ptr<Icon> gone;
  std::lock_guard lock(table.mutex);
  auto it = table.icons.find(handle);
  if (it == table.icons.end()) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  // Destroying a shared icon reports success and changes nothing, since other holders of the
  // handle still use it.
  if (it->second->shared) return TRUE;
  gone = std::move(it->second);
  table.icons.erase(it);
  return TRUE;
}
