// Device-independent bitmaps in the caller's memory: drawn with
// SetDIBitsToDevice and StretchDIBits, read back with GetDIBits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/WinError.h"
#include "platform/WinGdi.h"
#include "tests/platform/WinGdiTestSupport.h"

using kestrin::test::Canvas;

namespace {

// A header with room for a 256-entry colour table.
struct Dib {
  // Must stay the first member, with the colour table right behind it: Info() hands out the
  // struct's own address as a BITMAPINFO.
  BITMAPINFOHEADER header{};
  RGBQUAD colors[256]{};
  std::vector<std::uint8_t> bits;

  Dib(int width, int height, int bitCount) {
    // The closing zeros leave biClrUsed at 0, which stands for a full table at the given depth,
    // 256 entries at 8 bits.
    header = BITMAPINFOHEADER{
        sizeof(BITMAPINFOHEADER), width, height, 1, static_cast<WORD>(bitCount), BI_RGB, 0, 0, 0, 0, 0};
    // A negative height marks a top-down image, so the buffer size takes its absolute value. The
    // bytes start at 0, which Encode relies on for 4-bit pixels.
    bits.assign(Stride() * static_cast<std::size_t>(height < 0 ? -height : height), 0);
  }
  // Bytes per row, rounded up to a multiple of four: 3 pixels of 24 bits are 72 bits, (72 + 31) /
  // 32 = 3 words, 12 bytes.
  std::size_t Stride() const { return ((static_cast<std::size_t>(header.biWidth) * header.biBitCount + 31) / 32) * 4; }
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(this); }
  BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(this); }
  // Counts rows as they lie in memory, so row 0 of a bottom-up image is its bottom row.
  std::uint8_t* Row(int stored) { return bits.data() + Stride() * stored; }
};
// Padding between the two members would make the API read the colour table from the wrong place.
static_assert(offsetof(Dib, colors) == sizeof(BITMAPINFOHEADER));

// A 3 x 2 image: top row red, green, blue; bottom row white, black, grey,
// encoded at every depth the drawing calls accept.
constexpr std::uint32_t kTop[3] = {0xFF0000, 0x00FF00, 0x0000FF};
constexpr std::uint32_t kBottom[3] = {0xFFFFFF, 0x000000, 0x808080};

// Pixel i of the six has palette index i, and the table is filled at all depths, though 24 and 32
// bits store the colours themselves.
Dib Encode(int bitCount, bool bottomUp) {
  Dib dib(3, bottomUp ? 2 : -2, bitCount);
  const std::uint32_t all[6] = {kTop[0], kTop[1], kTop[2], kBottom[0], kBottom[1], kBottom[2]};
  for (int i = 0; i < 6; ++i)
    dib.colors[i] =
        RGBQUAD{static_cast<BYTE>(all[i]), static_cast<BYTE>(all[i] >> 8), static_cast<BYTE>(all[i] >> 16), 0};
  for (int y = 0; y < 2; ++y) {
    // Image row 0 is the top one; in a bottom-up image of two rows it is stored as row 1.
    std::uint8_t* row = dib.Row(bottomUp ? 1 - y : y);
    for (int x = 0; x < 3; ++x) {
      const int index = y * 3 + x;
      const std::uint32_t c = all[index];
      switch (bitCount) {
        // On a little-endian machine the bytes land as blue, green, red, 0, the order a 32-bit DIB
        // has.
        case 32: std::memcpy(row + 4 * x, &c, 4); break;
        case 24:
          row[3 * x] = static_cast<std::uint8_t>(c), row[3 * x + 1] = static_cast<std::uint8_t>(c >> 8),
                  row[3 * x + 2] = static_cast<std::uint8_t>(c >> 16);
          break;
        case 8: row[x] = static_cast<std::uint8_t>(index); break;
        // Two pixels share a byte, the left one in the high half. The top row's indices 0, 1, 2
        // become 0x01 0x20, the bottom row's 3, 4, 5 become 0x34 0x50.
        case 4: row[x / 2] |= static_cast<std::uint8_t>(index << ((x & 1) ? 0 : 4)); break;
      }
    }
  }
  return dib;
}

TEST(WinGdiDibTest, EveryDepthAndOrientationDrawsTheSameImage) {
  for (int bitCount : {4, 8, 24, 32}) {
    for (bool bottomUp : {true, false}) {
      SCOPED_TRACE(testing::Message() << bitCount << " bits, bottom-up " << bottomUp);
      const Dib dib = Encode(bitCount, bottomUp);
      Canvas canvas(5, 4);
      // The answer counts scan lines, here both. The image is placed at (1, 1) so that the corner
      // checks below can show nothing was drawn around it.
      EXPECT_EQ(SetDIBitsToDevice(canvas.dc, 1, 1, 3, 2, 0, 0, 0, 2, dib.bits.data(), dib.Info(), DIB_RGB_COLORS), 2);
      for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(canvas.At(1 + x, 1), kTop[x]);
        EXPECT_EQ(canvas.At(1 + x, 2), kBottom[x]);
      }
      EXPECT_EQ(canvas.At(0, 0), 0u);
      EXPECT_EQ(canvas.At(4, 3), 0u);

      Canvas stretched(6, 4);
      // Doubling both ways, pixel (5, 0) comes from column 2 of the top row and (0, 3) from column
      // 0 of the bottom row. The answer is the 2 source lines, not the 4 drawn.
      EXPECT_EQ(
          StretchDIBits(stretched.dc, 0, 0, 6, 4, 0, 0, 3, 2, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY), 2);
      EXPECT_EQ(stretched.At(5, 0), kTop[2]);
      EXPECT_EQ(stretched.At(0, 3), kBottom[0]);
    }
  }
}

TEST(WinGdiDibTest, SourceRowsOfABottomUpImageCountFromTheBottom) {
  const Dib dib = Encode(24, true);
  struct Case {
    // For a bottom-up image sy counts upwards from the bottom row: with sy 1 and height 1 the top
    // row is drawn.
    int sx, sy, width, height;  // source rectangle
    UINT startScan, lines;
    // The scan lines both given and present in the image, the smaller of lines and 2 - startScan:
    // 5 lines from scan 1 count as 1, and any from scan 2 as 0.
    int answer;
    std::vector<std::uint32_t> row0, row1;  // canvas rows 0 and 1, first three pixels
  };
  const Case cases[] = {
      // The bottom row is source y 0.
      {0, 0, 3, 1, 0, 2, 2, {kBottom[0], kBottom[1], kBottom[2]}, {0, 0, 0}},
      {1, 1, 2, 1, 0, 2, 2, {kTop[1], kTop[2], 0}, {0, 0, 0}},
      // Only the bottom scan line given: the top row stays undrawn.
      {0, 0, 3, 2, 0, 1, 1, {0, 0, 0}, {kBottom[0], kBottom[1], kBottom[2]}},
      // Only the top scan line given, its bits alone in the buffer.
      {0, 0, 3, 2, 1, 5, 1, {kTop[0], kTop[1], kTop[2]}, {0, 0, 0}},
      {0, 0, 3, 2, 2, 1, 0, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy << " scans " << c.startScan << "+" << c.lines);
    Canvas canvas(3, 2);
    // The buffer holds the given scan lines only, starting with startScan.
    std::vector<std::uint8_t> given(
        dib.bits.begin() + static_cast<std::ptrdiff_t>(std::min<UINT>(c.startScan, 2) * dib.Stride()), dib.bits.end());
    // Filled up with zeros to the full size, so a wrong row offset shows as wrong colours rather
    // than a read past the buffer.
    given.resize(dib.bits.size());
    EXPECT_EQ(SetDIBitsToDevice(canvas.dc, 0, 0, c.width, c.height, c.sx, c.sy, c.startScan, c.lines, given.data(),
                                dib.Info(), DIB_RGB_COLORS),
              c.answer);
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(canvas.At(x, 0), c.row0[x]) << x;
      EXPECT_EQ(canvas.At(x, 1), c.row1[x]) << x;
    }
  }
}

TEST(WinGdiDibTest, GetDIBitsReadsBitmapsInTheAskedFormat) {
  Canvas canvas(3, 2);
  const Dib source = Encode(32, false);
  SetDIBitsToDevice(canvas.dc, 0, 0, 3, 2, 0, 0, 0, 2, source.bits.data(), source.Info(), DIB_RGB_COLORS);
  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);

  // The header alone.
  Dib query(0, 0, 0);
  // A bit count of 0 together with null bits asks for the bitmap's description instead of its
  // pixels.
  query.header.biBitCount = 0;
  EXPECT_NE(GetDIBits(screen, canvas.bitmap, 0, 0, nullptr, query.Info(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(query.header.biWidth, 3);
  EXPECT_EQ(query.header.biHeight, 2);
  EXPECT_EQ(query.header.biBitCount, 32);
  // 3 pixels * 4 bytes * 2 rows.
  EXPECT_EQ(query.header.biSizeImage, 24u);

  // Bottom-up 24-bit rows are padded to four bytes and start with the bottom row.
  Dib bgr(3, 2, 24);
  EXPECT_EQ(GetDIBits(screen, canvas.bitmap, 0, 2, bgr.bits.data(), bgr.Info(), DIB_RGB_COLORS), 2);
  EXPECT_EQ(bgr.Stride(), 12u);
  EXPECT_EQ(bgr.bits, Encode(24, true).bits);

  // Top-down 32-bit, from the second scan line only.
  Dib bgrx(3, -2, 32);
  // Nine lines are asked for from scan 1 and one is left. It is written at the start of the
  // buffer, so the first 12 bytes match the source's second row.
  EXPECT_EQ(GetDIBits(screen, canvas.bitmap, 1, 9, bgrx.bits.data(), bgrx.Info(), DIB_RGB_COLORS), 1);
  EXPECT_EQ(std::vector<std::uint8_t>(bgrx.bits.begin(), bgrx.bits.begin() + 12),
            std::vector<std::uint8_t>(source.bits.begin() + 12, source.bits.end()));

  // A monochrome bitmap reads as 1 bit with its colour table.
  const std::uint8_t pattern[] = {0xA0, 0, 0x40, 0};
  // Input rows are padded to two bytes: 0xA0 starts with the pixels 1 0 1 and 0x40 with 0 1 0.
  HBITMAP mono = CreateBitmap(3, 2, 1, 1, pattern);
  Dib one(3, -2, 1);
  EXPECT_EQ(GetDIBits(screen, mono, 0, 2, one.bits.data(), one.Info(), DIB_RGB_COLORS), 2);
  // In the DIB a row takes four bytes, so the second one starts at byte 4.
  EXPECT_EQ(one.bits[0], 0xA0);
  EXPECT_EQ(one.bits[4], 0x40);
  EXPECT_EQ(one.colors[1].rgbRed, 255);

  // Refused: a depth the bitmap cannot give, a size that differs, a bad header.
  Dib eight(3, 2, 8);
  EXPECT_EQ(GetDIBits(screen, canvas.bitmap, 0, 2, eight.bits.data(), eight.Info(), DIB_RGB_COLORS), 0);
  Dib wide(4, 2, 32);
  // The header says 4 wide while the bitmap has 3; the size must match and is not adapted.
  EXPECT_EQ(GetDIBits(screen, canvas.bitmap, 0, 2, wide.bits.data(), wide.Info(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetDIBits(screen, canvas.bitmap, 0, 2, wide.bits.data(), nullptr, DIB_RGB_COLORS), 0);
  // A DC's handle passed as a bitmap must be recognised by its type and refused.
  EXPECT_EQ(GetDIBits(screen, reinterpret_cast<HBITMAP>(screen), 0, 2, bgr.bits.data(), bgr.Info(), DIB_RGB_COLORS), 0);
  DeleteObject(mono);
  DeleteDC(screen);
}

TEST(WinGdiDibTest, BadHeadersAreRefused) {
  Canvas canvas(4, 4);
  const Dib good = Encode(24, true);
  struct Case {
    const char* what;
    // Damages one header field of an otherwise good image, so a refusal can be put down to that
    // field.
    void (*spoil)(Dib&);
  };
  const Case cases[] = {
      {"16 bits", [](Dib& d) { d.header.biBitCount = 16; }},
      {"bit fields", [](Dib& d) { d.header.biCompression = BI_BITFIELDS; }},
      {"two planes", [](Dib& d) { d.header.biPlanes = 2; }},
      {"no width", [](Dib& d) { d.header.biWidth = 0; }},
      {"no height", [](Dib& d) { d.header.biHeight = 0; }},
      {"short header", [](Dib& d) { d.header.biSize = 12; }},
      {"huge", [](Dib& d) { d.header.biWidth = 1 << 30, d.header.biHeight = 1 << 30; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps one damage from adding to the next.
    Dib dib = good;
    c.spoil(dib);
    // The buffer keeps its 24 bytes whatever the header claims, so the header has to be refused
    // before any pixel is read.
    EXPECT_EQ(SetDIBitsToDevice(canvas.dc, 0, 0, 3, 2, 0, 0, 0, 2, dib.bits.data(), dib.Info(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(StretchDIBits(canvas.dc, 0, 0, 3, 2, 0, 0, 3, 2, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY),
              0);
  }
  EXPECT_EQ(SetDIBitsToDevice(canvas.dc, 0, 0, 3, 2, 0, 0, 0, 2, nullptr, good.Info(), DIB_RGB_COLORS), 0);
  // 1 is DIB_PAL_COLORS, a colour table of palette indices, which is refused.
  EXPECT_EQ(SetDIBitsToDevice(canvas.dc, 0, 0, 3, 2, 0, 0, 0, 2, good.bits.data(), good.Info(), 1), 0);
  // None of the refused calls may have drawn anything, not even part of the image.
  EXPECT_EQ(canvas.Painted(0).size(), 0u);
}

}  // namespace

#include "platform/WinGdiBitmaps.h"
#include "platform/WinIcon.h"
#include "platform/WinResources.h"

namespace {

TEST(WinGdiDibTest, BitmapResourcesLoadAndCopy) {
  // The 3 x 2 image as resources: a DIB without file header, and a damaged
  // one whose header claims more rows than its bytes hold.
  const Dib dib = Encode(8, true);
  // The static resource entries below hold raw pointers into these strings, so the strings are
  // static as well and must not change size once the entries exist.
  static std::string good, damaged;
  good.assign(reinterpret_cast<const char*>(&dib.header), sizeof dib.header);
  // The header leaves biClrUsed at 0, so all 256 entries belong to the resource. In all: 40 + 1024
  // + 2 rows of 4 bytes = 1072.
  good.append(reinterpret_cast<const char*>(dib.colors), 256 * 4);
  good.append(reinterpret_cast<const char*>(dib.bits.data()), dib.bits.size());
  damaged = good;
  // Claims 4000 rows of 4 bytes, 16000 in all, where 8 are present.
  reinterpret_cast<BITMAPINFOHEADER*>(damaged.data())->biHeight = 4000;
  // Type "#2" is the number of RT_BITMAP, and "#501" is what MAKEINTRESOURCEW(501) looks up.
  static const KestrinResourceEntry entries[] = {
      {"#2", "#501", reinterpret_cast<const unsigned char*>(good.data()), good.size()},
      {"#2", "#502", reinterpret_cast<const unsigned char*>(damaged.data()), damaged.size()},
  };
  HMODULE module = KestrinCreateResourceModule();
  KestrinRegisterResources(module, entries, 2);

  auto bitmap = static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(501), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  ASSERT_NE(bitmap, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (int x = 0; x < 3; ++x) {
    // RGB keeps the low byte of its arguments, so the shifted values need no mask.
    EXPECT_EQ(GetPixel(dc, x, 0), RGB(kTop[x] >> 16, kTop[x] >> 8, kTop[x]));
    EXPECT_EQ(GetPixel(dc, x, 1), RGB(kBottom[x] >> 16, kBottom[x] >> 8, kBottom[x]));
  }
  SelectObject(dc, old);
  EXPECT_EQ(LoadImageW(module, MAKEINTRESOURCEW(502), IMAGE_BITMAP, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  // Number 503 was never registered, so this fails for want of a resource rather than for bad
  // data.
  EXPECT_EQ(LoadImageW(module, MAKEINTRESOURCEW(503), IMAGE_BITMAP, 0, 0, 0), nullptr);

  // Copies stand alone; the original only when asked for and nothing changes.
  EXPECT_EQ(CopyImage(bitmap, IMAGE_BITMAP, 0, 0, LR_COPYRETURNORG), bitmap);
  // A size of 0 x 0 keeps the original's.
  auto copy = static_cast<HBITMAP>(CopyImage(bitmap, IMAGE_BITMAP, 0, 0, 0));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, bitmap);
  // Scales 3 x 2 up to 6 x 4 and deletes the source handle once the copy is made; copy must not be
  // used as a bitmap after this.
  auto twice = static_cast<HBITMAP>(CopyImage(copy, IMAGE_BITMAP, 6, 4, LR_COPYDELETEORG));
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(GetObjectType(copy), 0u);  // deleted
  BITMAP info{};
  GetObjectW(twice, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 6);
  old = SelectObject(dc, twice);
  // Doubled both ways, (5, 3) comes from (2, 1), the grey pixel.
  EXPECT_EQ(GetPixel(dc, 5, 3), RGB(0x80, 0x80, 0x80));
  SelectObject(dc, old);
  // The type must fit the handle: a bitmap cannot be copied as an icon.
  EXPECT_EQ(CopyImage(bitmap, IMAGE_ICON, 0, 0, 0), nullptr);
  DeleteDC(dc);
  DeleteObject(bitmap);
  DeleteObject(twice);
}

}  // namespace
