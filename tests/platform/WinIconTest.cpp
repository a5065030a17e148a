/*
 * Checks that icons and cursors load from resources, that damaged resource bytes are refused with
 * the right last error, and that icons built from bitmaps give the same pixels back. TakeApart
 * turns an icon handle into plain sizes and pixels, so tests compare values without handling the
 * icon's bitmaps. TinyIcon and TinyCursor build small intact files in memory; tests change a byte
 * or cut the length and register the result on a module before loading it by number.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/WinIcon.h"
#include "platform/WinResources.h"

namespace {

// The BGRA pixel (x, y) of an icon's colour bitmap, and whether its mask
// marks it transparent.
struct Pixel {
  std::uint32_t bgra;
  bool transparent;
};

// A monochrome icon leaves height at 0 and pixels empty, because both are filled from the colour
// bitmap; its size shows in width and maskHeight.
struct Taken {
  int width = 0, height = 0, maskHeight = 0;
  bool color = false;
  std::vector<Pixel> pixels;
};

// GetIconInfo hands over bitmaps that the caller must delete, so they are deleted here once read,
// while the icon itself stays with the caller. If the call fails, the result has zero sizes and no
// pixels.
Taken TakeApart(HICON icon) {
  Taken t;
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return t;
  BITMAP mask{};
  GetObjectW(info.hbmMask, sizeof mask, &mask);
  t.width = mask.bmWidth;
  t.maskHeight = mask.bmHeight;
  t.color = info.hbmColor != nullptr;
  if (info.hbmColor) {
    DIBSECTION section{};
    // GetObjectW returns the full DIBSECTION size for a DIB section but a smaller one for a plain
    // bitmap, so this also shows that bmBits can be read directly.
    EXPECT_EQ(GetObjectW(info.hbmColor, sizeof section, &section), static_cast<int>(sizeof section));
    t.height = -section.dsBmih.biHeight;  // top-down
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, info.hbmMask);
    // Rows of 32-bit pixels need no padding, so (x, y) is simply bits[y * width + x]. The mask is
    // read through GetPixel instead, where a set bit comes back as a non-zero colour and means
    // transparent.
    const auto* bits = static_cast<const std::uint32_t*>(section.dsBm.bmBits);
    for (int y = 0; y < t.height; ++y)
      for (int x = 0; x < t.width; ++x)
        t.pixels.push_back({bits[y * t.width + x], (GetPixel(dc, x, y) & 0xFFFFFF) != 0});
    // The mask must leave the DC before it is deleted below, since GDI does not delete a bitmap
    // that is still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(info.hbmColor);
  }
  DeleteObject(info.hbmMask);
  return t;
}

constexpr std::uint32_t kClear = 0x00000000, kLight = 0xFFEBEBEB, kRing = 0xFF1E78C8;

TEST(WinIconTest, ProgramIconLoadsAtEverySize) {
  // points and expected run in parallel: expected[i] is the colour at points[i], given as x, y.
  // The samples keep their relative place as the size grows, so (8, 2) of 16, (16, 4) of 32 and
  // (32, 8) of 64 hit the same part of the picture.
  struct Case {
    int asked;
    int got;
    std::vector<std::pair<int, int>> points;
    std::vector<std::uint32_t> expected;
  };
  const Case cases[] = {
      {16, 16, {{0, 0}, {8, 8}, {8, 2}}, {kClear, kLight, kRing}},
      {32, 32, {{0, 0}, {16, 16}, {16, 4}, {5, 16}}, {kClear, kLight, kRing, kRing}},
      {0, 32, {{0, 0}, {16, 16}}, {kClear, kLight}},                   // LR_DEFAULTSIZE
      {64, 64, {{0, 0}, {32, 32}, {32, 8}}, {kClear, kLight, kRing}},  // 32 x 32 doubled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    HICON icon = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(2000), IMAGE_ICON, c.asked, c.asked,
                                               c.asked ? LR_DEFAULTCOLOR : LR_DEFAULTSIZE));
    ASSERT_NE(icon, nullptr);
    const Taken t = TakeApart(icon);
    EXPECT_TRUE(t.color);
    EXPECT_EQ(t.width, c.got);
    EXPECT_EQ(t.height, c.got);
    EXPECT_EQ(t.maskHeight, c.got);
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      // For example (8, 2) in the 16-pixel icon is element 2 * 16 + 8 = 40. The at() call throws
      // if TakeApart came back with too few pixels.
      const Pixel p = t.pixels.at(c.points[i].second * t.width + c.points[i].first);
      EXPECT_EQ(p.bgra, c.expected[i]) << c.points[i].first << "," << c.points[i].second;
      // kClear stands for both zero colour and a set mask bit, so the two bitmaps have to agree at
      // each sampled point.
      EXPECT_EQ(p.transparent, c.expected[i] == kClear);
    }
    EXPECT_TRUE(DestroyIcon(icon));
    // A destroyed handle must stay refused, both for a second DestroyIcon and for GetIconInfo.
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_EQ(GetLastError(), 1402u);
    ICONINFO info{};
    EXPECT_FALSE(GetIconInfo(icon, &info));
  }
  // The three failures below expect three different codes, so an error left over from one cannot
  // pass for the next.
  SetLastError(0);
  EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(1999), IMAGE_ICON, 16, 16, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(2000), IMAGE_CURSOR, 16, 16, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Bitmaps load from RT_BITMAP resources, which the program has none of.
  EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(2000), IMAGE_BITMAP, 16, 16, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

// Both helpers copy the value in the machine's byte order, which must be little-endian to match
// the file format. They use memcpy because fields such as the one at byte 18 are not aligned for
// their size. The vector must already reach past the last byte written.
void Put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint16_t x) { std::memcpy(&v[at], &x, 2); }
void Put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) { std::memcpy(&v[at], &x, 4); }

// A one-image 2 x 2 icon file, 32-bit.
std::vector<std::uint8_t> TinyIcon() {
  // The total is 86 bytes: directory at 0, entry at 6, bitmap header at 22, four pixels at 62 and
  // two 4-byte mask rows at 78. Colours and mask stay zero.
  std::vector<std::uint8_t> v(6 + 16 + 40 + 2 * 2 * 4 + 2 * 4, 0);
  Put16(v, 2, 1);
  Put16(v, 4, 1);
  v[6] = 2;
  v[7] = 2;
  Put16(v, 6 + 6, 32);
  // The entry gives the image's length, 40 + 16 + 8 = 64, and then its offset, 22, which together
  // end exactly at byte 86.
  Put32(v, 6 + 8, 40 + 16 + 8);
  Put32(v, 6 + 12, 22);
  Put32(v, 22, 40);
  Put32(v, 26, 2);
  // The header's height is 4 for a 2-pixel icon because it counts the colour rows and the mask
  // rows together.
  Put32(v, 30, 4);
  Put16(v, 34, 1);
  Put16(v, 36, 32);
  return v;
}

TEST(WinIconTest, MalformedIconResourcesAreRefused) {
  struct Case {
    const char* what;
    std::size_t at;  // byte changed, or the length cut to
    int value;       // -1: cut
  };
  // Offsets refer to TinyIcon's layout. An image offset of 200 lies past the 86 bytes, a cut to 70
  // ends amid the pixels (62 to 78), and a cut to 10 ends inside the directory entry.
  const Case cases[] = {
      {"intact", 0, 0},
      {"not an icon directory", 2, 2},
      {"no images", 4, 0},
      {"image beyond the end", 6 + 12, 200},
      {"8-bit image", 36, 8},
      {"odd doubled height", 30, 3},
      {"compressed", 38, 1},
      {"pixels cut off", 70, -1},
      {"directory cut off", 10, -1},
  };
  HMODULE module = KestrinCreateResourceModule();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = TinyIcon();
    // An at of 0 marks the intact case: it changes nothing here and is the one case expected to
    // load below.
    if (c.value < 0) {
      bytes.resize(c.at);
    } else if (c.at) {
      bytes[c.at] = static_cast<std::uint8_t>(c.value);
    }
    const KestrinResourceEntry entry{"#14", "#7", bytes.data(), bytes.size()};
    KestrinRegisterResources(module, &entry, 1);
    // Cleared on each pass, or the ERROR_INVALID_DATA of the case before could satisfy this one.
    SetLastError(0);
    HANDLE icon = LoadImageW(module, MAKEINTRESOURCEW(7), IMAGE_ICON, 2, 2, 0);
    if (c.at == 0) {
      EXPECT_NE(icon, nullptr);
      DestroyIcon(static_cast<HICON>(icon));
    } else {
      EXPECT_EQ(icon, nullptr);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    }
  }
}

// A 2 x 2 cursor file with its hot spot at (1, 0): black, white,
// transparent and inverted pixels.
std::vector<std::uint8_t> TinyCursor() {
  // In a cursor entry the two 16-bit fields after the size bytes hold the hot spot, here 1 and 0.
  // The image takes 40 + 8 + 16 = 64 bytes from offset 22.
  std::vector<std::uint8_t> b = {0, 0, 2, 0, 1, 0,                                   // directory
                                 2, 2, 0, 0, 1, 0, 0, 0, 64, 0, 0, 0, 22, 0, 0, 0};  // entry
  const std::uint8_t header[40] = {40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 1, 0};
  b.insert(b.end(), header, header + 40);
  const std::uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  b.insert(b.end(), palette, palette + 8);
  // Bottom-up rows: XOR (bottom: transparent, inverted; top: black, white),
  // then AND.
  const std::uint8_t rows[16] = {0x40, 0, 0, 0, 0x40, 0, 0, 0, 0xC0, 0, 0, 0, 0x00, 0, 0, 0};
  b.insert(b.end(), rows, rows + 16);
  return b;
}

TEST(WinIconTest, CursorResourcesDecodeTheirMasksAndHotSpot) {
  HMODULE module = KestrinCreateResourceModule();
  const std::vector<std::uint8_t> good = TinyCursor();
  // Each copy gets one fault and is registered one name further on, so bad[0] is resource 2 and
  // bad[5] is resource 7. The cut to 70 bytes keeps header and palette but drops the mask rows.
  std::vector<std::vector<std::uint8_t>> bad(6, good);
  bad[0][2] = 1;    // an icon directory
  bad[1][4] = 0;    // no images
  bad[2][18] = 90;  // image beyond the end
  bad[3][36] = 8;   // not 1 bit
  bad[4][30] = 3;   // odd doubled height
  bad[5].resize(70);
  const KestrinResourceEntry entries[] = {
      {"#12", "#1", good.data(), good.size()},     {"#12", "#2", bad[0].data(), bad[0].size()},
      {"#12", "#3", bad[1].data(), bad[1].size()}, {"#12", "#4", bad[2].data(), bad[2].size()},
      {"#12", "#5", bad[3].data(), bad[3].size()}, {"#12", "#6", bad[4].data(), bad[4].size()},
      {"#12", "#7", bad[5].data(), bad[5].size()},
  };
  KestrinRegisterResources(module, entries, 7);
  HCURSOR cursor = LoadCursorW(module, MAKEINTRESOURCEW(1));
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(LoadCursorW(module, MAKEINTRESOURCEW(1)), cursor);  // shared: loaded once
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(cursor, &info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 1u);
  EXPECT_EQ(info.yHotspot, 0u);
  DeleteObject(info.hbmMask);
  // Drawn over grey: black, white, unchanged, inverted.
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP target = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, target);
  auto* pixels = static_cast<std::uint32_t*>(bits);
  for (int i = 0; i < 4; ++i) pixels[i] = 0x404040;
  EXPECT_TRUE(DrawIconEx(dc, 0, 0, cursor, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(pixels[0] & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(pixels[1] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(pixels[2] & 0xFFFFFF, 0x404040u);
  // Inversion flips each colour bit: 0x404040 xor 0xFFFFFF is 0xBFBFBF.
  EXPECT_EQ(pixels[3] & 0xFFFFFF, 0xBFBFBFu);
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  for (int id = 2; id <= 7; ++id) {
    SetLastError(0);
    EXPECT_EQ(LoadCursorW(module, MAKEINTRESOURCEW(id)), nullptr) << id;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA)) << id;
  }
}

TEST(WinIconTest, IconsFromBitmapsComeApartAgain) {
  // Monochrome: an 8 x 16 mask holds the AND half above the XOR half.
  std::vector<std::uint8_t> maskBits(2 * 16, 0);
  // CreateBitmap takes rows padded to 2 bytes, hence 2 * 16 bytes for an 8-pixel-wide mask.
  maskBits[0] = 0xF0;
  HBITMAP mask = CreateBitmap(8, 16, 1, 1, maskBits.data());
  ICONINFO mono{TRUE, 0, 0, mask, nullptr};
  HICON icon = CreateIconIndirect(&mono);
  ASSERT_NE(icon, nullptr);
  Taken t = TakeApart(icon);
  EXPECT_FALSE(t.color);
  EXPECT_EQ(t.width, 8);
  EXPECT_EQ(t.maskHeight, 16);
  DestroyIcon(icon);

  // Colour: a 32-bit section keeps its alpha; the mask is copied.
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP color = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  const std::uint32_t pixels[4] = {0x80102030, 0xFF405060, 0x00000000, 0xFFFFFFFF};
  std::memcpy(bits, pixels, sizeof pixels);
  const std::uint8_t twoByTwo[4] = {0x00, 0, 0x40, 0};  // (1, 1) transparent
  HBITMAP mask2 = CreateBitmap(2, 2, 1, 1, twoByTwo);
  ICONINFO colored{TRUE, 0, 0, mask2, color};
  icon = CreateIconIndirect(&colored);
  ASSERT_NE(icon, nullptr);
  // The source bitmaps go before the icon is read, so the checks below pass only if the icon holds
  // its own copies.
  DeleteObject(color);
  DeleteObject(mask2);
  t = TakeApart(icon);
  ASSERT_EQ(t.pixels.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t.pixels[i].bgra, pixels[i]) << i;
  // Pixel 3 is opaque white yet masked out: the mask is kept apart from the colour and does not
  // alter it.
  EXPECT_TRUE(t.pixels[3].transparent);
  EXPECT_FALSE(t.pixels[0].transparent);
  DestroyIcon(icon);
  DeleteObject(mask);

  ICONINFO none{TRUE, 0, 0, nullptr, nullptr};
  EXPECT_EQ(CreateIconIndirect(&none), nullptr);
}

}  // namespace
