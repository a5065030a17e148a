/*
 * Draws small known pixel patterns through BitBlt, AlphaBlend, StretchBlt and ScrollDC and
 * compares the result pixel by pixel. Tests write source pixels straight into a canvas's bits, or
 * clear it to one colour, blit through its dc, then read back with At or from bits. At leaves out
 * the top byte, so alpha is checked in bits. Colours in bits are 0xRRGGBB, while RGB() puts red in
 * the low byte. State set on a DC, such as origins, text colours and the stretch mode, stays for
 * later calls in the same test, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include "platform/WinError.h"
#include "platform/WinGdi.h"
#include "tests/platform/WinGdiTestSupport.h"

using kestrin::test::Canvas;

namespace {

// Source pixels hold their own index, so a result names the pixel it came from. Logical (11, 12)
// less the window origin (10, 10) is device (1, 2), index 2 * 4 + 1 = 9. The destination's
// viewport origin moves x 0 to 1. Of the 5 columns asked for, 3 fit, both in the source and in the
// destination.
TEST(WinGdiBlit, SourceCopyMapsBothOriginsAndClips) {
  Canvas src(4, 4);
  for (int i = 0; i < 16; ++i) src.bits[i] = static_cast<std::uint32_t>(i) | 0x80000000u;
  Canvas dst(4, 4);
  SetWindowOrgEx(src.dc, 10, 10, nullptr);
  SetViewportOrgEx(dst.dc, 1, 0, nullptr);
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 5, 2, src.dc, 11, 12, SRCCOPY));
  EXPECT_EQ(dst.bits[1], 0x80000009u);  // alpha copied as it is
  EXPECT_EQ(dst.bits[3], 0x8000000Bu);
  EXPECT_EQ(dst.bits[4 + 1], 0x8000000Du);
  EXPECT_EQ(dst.bits[0], 0u);
  EXPECT_EQ(dst.bits[8 + 1], 0u);  // outside the height
  // A blit within one bitmap reads before it writes.
  Canvas one(4, 1);
  for (int i = 0; i < 4; ++i) one.bits[i] = static_cast<std::uint32_t>(i + 1);
  // The pixels 1 2 3 4 become 1 1 2 3. A plain left-to-right copy would read pixels it had just
  // written and give 1 1 1 1.
  BitBlt(one.dc, 1, 0, 3, 1, one.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(one.At(1, 0), 1u);
  EXPECT_EQ(one.At(3, 0), 3u);
  EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
}

TEST(WinGdiBlit, TernaryCodesAndMonochromeConversion) {
  Canvas src(1, 1);
  src.Clear(0x0F0F0F);
  Canvas dst(3, 1);
  dst.Clear(0xF0F000);
  // 0xF0F000 and 0x0F0F0F share no set bits, so XOR and OR both give 0xFFFF0F and AND gives 0.
  BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, SRCINVERT);
  BitBlt(dst.dc, 1, 0, 1, 1, src.dc, 0, 0, SRCAND);
  BitBlt(dst.dc, 2, 0, 1, 1, src.dc, 0, 0, SRCPAINT);
  EXPECT_EQ(dst.At(0, 0), 0xFFFF0Fu);
  EXPECT_EQ(dst.At(1, 0), 0x000000u);
  EXPECT_EQ(dst.At(2, 0), 0xFFFF0Fu);

  // Monochrome 0 bits take the destination's text colour, 1 bits its background.
  const BYTE row[2] = {0x40, 0};  // 0 1, rows padded to words
  // The leftmost pixel is the highest bit: 0x40 is 01000000, so pixel 0 is 0 and pixel 1 is 1.
  HBITMAP mono = CreateBitmap(2, 1, 1, 1, row);
  HDC monoDc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(monoDc, mono);
  SetTextColor(dst.dc, RGB(255, 0, 0));
  SetBkColor(dst.dc, RGB(0, 0, 255));
  BitBlt(dst.dc, 0, 0, 2, 1, monoDc, 0, 0, SRCCOPY);
  EXPECT_EQ(dst.At(0, 0), 0xFF0000u);
  EXPECT_EQ(dst.At(1, 0), 0x0000FFu);
  // Colour to monochrome: the source's background colour becomes 1.
  SetBkColor(dst.dc, RGB(255, 0, 0));
  // Pixel 0 is red and equals the background colour just set, so it turns 1 and reads as white;
  // pixel 1 is blue and turns 0.
  BitBlt(monoDc, 0, 0, 2, 1, dst.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(monoDc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(monoDc, 1, 0), RGB(0, 0, 0));
  // A bitmap that is still selected cannot be deleted, so the old one goes back in first.
  SelectObject(monoDc, old);
  DeleteDC(monoDc);
  DeleteObject(mono);
}

TEST(WinGdiBlit, AlphaBlendIsSourceOver) {
  // (255, 0, 0, 128) premultiplied is (128, 0, 0, 128).
  Canvas src(1, 1);
  src.bits[0] = 0x80800000u;
  Canvas dst(4, 4);
  dst.Clear(0xFFFFFF);
  // With the constant alpha at 255 the pixel's own alpha alone decides. Red is 128 + 255 * 127 /
  // 255 = 255; green and blue are 0 + 127 = 0x7F.
  const BLENDFUNCTION perPixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  EXPECT_TRUE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, perPixel));
  EXPECT_EQ(dst.At(0, 0), 0xFF7F7Fu);
  EXPECT_EQ(dst.bits[0] >> 24, 0x80u);  // the source's alpha over none
  // Opaque red at constant alpha 128 gives the same; stretched to 2x2.
  src.bits[0] = 0x00FF0000u;
  // The source's top byte is 0 here, and without AC_SRC_ALPHA it plays no part. Red counts 255 *
  // 128 / 255 = 128, the same premultiplied value as above.
  const BLENDFUNCTION constant{AC_SRC_OVER, 0, 128, 0};
  EXPECT_TRUE(AlphaBlend(dst.dc, 2, 2, 2, 2, src.dc, 0, 0, 1, 1, constant));
  EXPECT_EQ(dst.At(2, 2), 0xFF7F7Fu);
  EXPECT_EQ(dst.At(3, 3), 0xFF7F7Fu);
  EXPECT_EQ(dst.At(1, 1), 0xFFFFFFu);
  // Shrinking samples the nearest pixel: 4 -> 2 takes columns 1 and 3.
  Canvas wide(4, 1);
  // Opaque pixels replace the destination, so the blue values 0, 0x40, 0x80 and 0xC0 tell which
  // column was sampled.
  for (int i = 0; i < 4; ++i) wide.bits[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x40);
  Canvas small(2, 1);
  AlphaBlend(small.dc, 0, 0, 2, 1, wide.dc, 0, 0, 4, 1, perPixel);
  EXPECT_EQ(small.At(0, 0), 0x40u);
  EXPECT_EQ(small.At(1, 0), 0xC0u);
  // A source rectangle outside the source fails.
  SetLastError(0);
  // The source canvas is one pixel wide and two are asked for. The last error was cleared just
  // before, so the code read next comes from this call.
  EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 2, 1, constant));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(WinGdiBlit, AlphaBlendTakesPaletteSources) {
  // BITMAPINFO declares a single colour entry, so this struct puts room for two behind the header.
  // RGBQUAD runs blue, green, red, which makes entry 1 red. The height of -1 means top-down.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[2];
  } info{{sizeof(BITMAPINFOHEADER), 1, -1, 1, 8, BI_RGB, 0, 0, 0, 2, 0}, {{0, 0, 0, 0}, {0, 0, 255, 0}}};
  void* raw = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &raw, nullptr, 0);
  // Pixels are palette indices here; 1 selects red, so the blend gives the same 0xFF7F7F as a
  // 32-bit red source.
  static_cast<std::uint8_t*>(raw)[0] = 1;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  Canvas dst(1, 1);
  dst.Clear(0xFFFFFF);
  EXPECT_TRUE(AlphaBlend(dst.dc, 0, 0, 1, 1, dc, 0, 0, 1, 1, BLENDFUNCTION{AC_SRC_OVER, 0, 128, 0}));
  EXPECT_EQ(dst.At(0, 0), 0xFF7F7Fu);
  // Per-pixel alpha needs a 32-bit source.
  EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 1, 1, dc, 0, 0, 1, 1, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
}

}  // namespace

namespace {

// Columns alternate black and white. Going from 4 x 2 to 2 x 1, a result pixel covers two black
// and two white ones: 510 / 4 = 127.5, rounded up to 0x80.
TEST(WinGdiBlit, StretchAveragesWhenShrinkingInHalftone) {
  Canvas src(4, 2);
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 2; ++y) src.bits[y * 4 + x] = x % 2 ? 0xFFFFFFu : 0u;
  Canvas dst(2, 1);
  // The answer is the previous mode, here the default of a fresh DC.
  EXPECT_EQ(SetStretchBltMode(dst.dc, HALFTONE), BLACKONWHITE);
  EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 2, SRCCOPY));
  EXPECT_EQ(dst.At(0, 0), 0x808080u);
  EXPECT_EQ(dst.At(1, 0), 0x808080u);
  SetStretchBltMode(dst.dc, COLORONCOLOR);
  StretchBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 2, SRCCOPY);
  EXPECT_EQ(dst.At(0, 0), 0xFFFFFFu);  // nearest: columns 1 and 3
  // Enlarging repeats pixels, in HALFTONE too.
  Canvas big(8, 1);
  SetStretchBltMode(big.dc, HALFTONE);
  // Two result columns share one source column: 0 and 1 show column 0 (black), 2 and 3 show column
  // 1 (white).
  StretchBlt(big.dc, 0, 0, 8, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
  EXPECT_EQ(big.At(0, 0), 0u);
  EXPECT_EQ(big.At(1, 0), 0u);
  EXPECT_EQ(big.At(2, 0), 0xFFFFFFu);
  EXPECT_EQ(big.At(3, 0), 0xFFFFFFu);
  // A negative width, which would ask for a mirrored image, is refused.
  EXPECT_FALSE(StretchBlt(big.dc, 0, 0, -8, 1, src.dc, 0, 0, 4, 1, SRCCOPY));
}

// Pixels hold their row number. Scrolling up by 10 puts row 10 in row 0 and row 29 in row 19, and
// leaves rows 20 to 29 as the strip to repaint.
TEST(WinGdiBlit, ScrollDcAnswersTheVacatedStrip) {
  Canvas c(20, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 20; ++x) c.bits[y * 20 + x] = static_cast<std::uint32_t>(y);
  const RECT area{0, 0, 20, 30};
  HRGN update = CreateRectRgn(0, 0, 0, 0);
  RECT strip{};
  EXPECT_TRUE(ScrollDC(c.dc, 0, -10, &area, &area, update, &strip));
  EXPECT_EQ(strip.top, 20);
  EXPECT_EQ(strip.bottom, 30);
  EXPECT_EQ(strip.left, 0);
  EXPECT_EQ(strip.right, 20);
  RECT box{};
  EXPECT_EQ(GetRgnBox(update, &box), SIMPLEREGION);
  EXPECT_EQ(box.top, 20);
  EXPECT_EQ(c.At(5, 0), 10u);
  EXPECT_EQ(c.At(5, 19), 29u);
  // Downwards the copy runs from the bottom so nothing is read twice.
  EXPECT_TRUE(ScrollDC(c.dc, 0, 10, &area, &area, nullptr, &strip));
  EXPECT_EQ(strip.top, 0);
  EXPECT_EQ(strip.bottom, 10);
  EXPECT_EQ(c.At(5, 10), 10u);
  // Row 19 holds 29 after the first scroll and moves to row 29. Copied from the top, row 19 would
  // first be overwritten with row 9's 19, and row 29 would end up as 19.
  EXPECT_EQ(c.At(5, 29), 29u);
  DeleteObject(update);
}

}  // namespace
