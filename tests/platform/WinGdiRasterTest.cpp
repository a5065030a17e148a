/*
 * Checks which pixels the raster calls touch and what colour they leave, on small canvases where
 * the result can be counted by hand. Most tests draw on a black canvas and compare the number or
 * list of pixels that are no longer black, then probe single pixels at the edges. The inputs sit
 * on boundaries: excluded end pixels, right and bottom edges, shapes thinner than their frame, and
 * sizes far beyond the bitmap.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/WinGdi.h"
#include "tests/platform/WinGdiTestSupport.h"

using kestrin::test::Canvas;

namespace {

// POINT has no equality operator, so points become pairs, which a vector comparison can handle and
// gtest can print.
std::vector<std::pair<int, int>> Pairs(const std::vector<POINT>& points) {
  std::vector<std::pair<int, int>> out;
  for (const POINT& p : points) out.emplace_back(p.x, p.y);
  return out;
}

// The pixel at from is painted and the one at to is not. Row order is independent of drawing
// direction: the line from (5,1) to (1,1) lists x = 2 to 5, left to right.
struct LineCase {
  POINT from, to;
  std::vector<std::pair<int, int>> pixels;  // in row order
};

TEST(WinGdiRaster, LinesLeaveOutTheirLastPixel) {
  // For a slanted line the minor coordinate is rounded: from (0,0) to (3,1), y is 1/3 at x = 1 and
  // stays 0, then 2/3 at x = 2 and becomes 1. The end (3,1) is left out. A line of no length
  // paints nothing.
  const std::vector<LineCase> cases = {
      {{1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {{5, 1}, {1, 1}, {{2, 1}, {3, 1}, {4, 1}, {5, 1}}},
      {{2, 0}, {2, 3}, {{2, 0}, {2, 1}, {2, 2}}},
      {{0, 0}, {4, 4}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {{4, 0}, {0, 4}, {{4, 0}, {3, 1}, {2, 2}, {1, 3}}},
      {{0, 0}, {3, 1}, {{0, 0}, {1, 0}, {2, 1}}},
      {{3, 3}, {3, 3}, {}},
      // Clipped by the bitmap's edge.
      {{-2, 2}, {2, 2}, {{0, 2}, {1, 2}}},
  };
  for (const LineCase& c : cases) {
    Canvas canvas(8, 8);
    MoveToEx(canvas.dc, c.from.x, c.from.y, nullptr);
    // R2_NOT inverts the destination whatever the pen, so the default black pen still shows on a
    // black canvas.
    SetROP2(canvas.dc, R2_NOT);
    EXPECT_TRUE(LineTo(canvas.dc, c.to.x, c.to.y));
    EXPECT_EQ(Pairs(canvas.Painted(0)), c.pixels) << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
    // The position moves to the end point although that pixel is unpainted, so a following LineTo
    // would start by painting it.
    POINT at{};
    GetCurrentPositionEx(canvas.dc, &at);
    EXPECT_EQ(at.x, c.to.x);
  }
}

TEST(WinGdiRaster, PolylineJoinsWithoutDoubling) {
  Canvas c(6, 6);
  SetROP2(c.dc, R2_NOT);  // a pixel drawn twice would vanish
  const POINT square[] = {{1, 1}, {4, 1}, {4, 4}, {1, 4}, {1, 1}};
  EXPECT_TRUE(Polyline(c.dc, square, 5));
  // Each side of the square gives 3 pixels and leaves its last to the next side, so 4 * 3 = 12 and
  // the corners are drawn once.
  EXPECT_EQ(c.Painted(0).size(), 12u);
  EXPECT_FALSE(Polyline(c.dc, square, 1));
}

struct MixCase {
  int mode;
  std::uint32_t result;
};

// Each mode is a bitwise operation on pen P and destination D. R2_MASKPENNOT is P & ~D, so
// 0xFF0000 & 0xFF00FF stays 0xFF0000; R2_MERGENOTPEN is ~P | D, so 0x00FFFF | 0x00FF00 gives
// 0x00FFFF.
TEST(WinGdiRaster, MixModesCombinePenAndDestination) {
  // Pen red (0xFF0000) over green (0x00FF00), as 0xRRGGBB.
  const std::vector<MixCase> cases = {
      {R2_COPYPEN, 0xFF0000}, {R2_NOT, 0xFF00FF},        {R2_XORPEN, 0xFFFF00},     {R2_NOTXORPEN, 0x0000FF},
      {R2_MASKPEN, 0x000000}, {R2_MERGEPEN, 0xFFFF00},   {R2_NOP, 0x00FF00},        {R2_BLACK, 0x000000},
      {R2_WHITE, 0xFFFFFF},   {R2_NOTCOPYPEN, 0x00FFFF}, {R2_MASKPENNOT, 0xFF0000}, {R2_MERGENOTPEN, 0x00FFFF},
  };
  for (const MixCase& c : cases) {
    Canvas canvas(2, 1);
    canvas.Clear(0x00FF00);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(canvas.dc, pen);
    SetROP2(canvas.dc, c.mode);
    MoveToEx(canvas.dc, 0, 0, nullptr);
    // The line covers pixel 0 only; pixel 1 must keep the background.
    LineTo(canvas.dc, 1, 0);
    EXPECT_EQ(canvas.At(0, 0), c.result) << c.mode;
    EXPECT_EQ(canvas.At(1, 0), 0x00FF00u) << c.mode;
    // The old pen goes back first, because a GDI object should not be deleted while it is selected
    // into a DC.
    SelectObject(canvas.dc, old);
    DeleteObject(pen);
  }
}

TEST(WinGdiRaster, NotXorTwiceRestoresTheImage) {
  Canvas c(9, 7);
  // The factor is odd, so the 63 products stay distinct in 24 bits and a pixel restored from the
  // wrong place would show.
  for (int i = 0; i < 9 * 7; ++i) c.bits[i] = static_cast<std::uint32_t>(i * 0x2F1D07) & 0xFFFFFFu;
  const auto before = c.Pixels();
  HBRUSH brush = CreateSolidBrush(RGB(12, 200, 77));
  HGDIOBJ old = SelectObject(c.dc, brush);
  // The mode computes ~(P ^ D). Applying it again gives ~(P ^ ~(P ^ D)), which is D, provided each
  // call touches a pixel exactly once.
  SetROP2(c.dc, R2_NOTXORPEN);
  HRGN region = CreateRectRgn(1, 1, 8, 6);
  EXPECT_TRUE(PaintRgn(c.dc, region));
  EXPECT_NE(c.Pixels(), before);
  EXPECT_TRUE(PaintRgn(c.dc, region));
  EXPECT_EQ(c.Pixels(), before);
  Rectangle(c.dc, 0, 0, 9, 7);
  Rectangle(c.dc, 0, 0, 9, 7);
  EXPECT_EQ(c.Pixels(), before);
  SelectObject(c.dc, old);
  DeleteObject(brush);
  DeleteObject(region);
}

TEST(WinGdiRaster, RectanglesExcludeRightAndBottom) {
  Canvas c(8, 8);
  const RECT r{1, 2, 4, 5};
  // FillRect takes a system colour index plus one in place of a brush handle. The area is (4 - 1)
  // * (5 - 2) = 9 pixels.
  EXPECT_TRUE(FillRect(c.dc, &r, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)));
  EXPECT_EQ(c.Painted(0).size(), 9u);
  EXPECT_EQ(c.At(1, 2), 0xFFFFFFu);
  EXPECT_EQ(c.At(3, 4), 0xFFFFFFu);
  EXPECT_EQ(c.At(4, 4), 0u);
  EXPECT_EQ(c.At(3, 5), 0u);

  // The pen outlines the cells just inside; the brush fills the rest.
  Canvas d(8, 8);
  d.Clear(0x808080);
  // Covers columns 1 to 5 and rows 1 to 4: the default black pen takes the border, the default
  // white brush columns 2 to 4 of rows 2 and 3.
  Rectangle(d.dc, 1, 1, 6, 5);
  for (int x = 1; x < 6; ++x) EXPECT_EQ(d.At(x, 1), 0u) << x;
  for (int x = 1; x < 6; ++x) EXPECT_EQ(d.At(x, 4), 0u) << x;
  EXPECT_EQ(d.At(1, 2), 0u);
  EXPECT_EQ(d.At(5, 3), 0u);
  EXPECT_EQ(d.At(2, 2), 0xFFFFFFu);
  EXPECT_EQ(d.At(4, 3), 0xFFFFFFu);
  EXPECT_EQ(d.At(6, 2), 0x808080u);
  EXPECT_EQ(d.At(2, 5), 0x808080u);

  // Without a pen the filled area is one smaller both ways.
  Canvas e(8, 8);
  SelectObject(e.dc, GetStockObject(NULL_PEN));
  Rectangle(e.dc, 1, 1, 6, 5);
  // Columns 1 to 4 and rows 1 to 3 remain, 4 * 3 = 12.
  EXPECT_EQ(e.Painted(0).size(), 12u);
  EXPECT_EQ(e.At(4, 3), 0xFFFFFFu);
  EXPECT_EQ(e.At(5, 3), 0u);

  // FrameRect draws the inner ring with the brush; InvertRect twice restores.
  Canvas f(8, 8);
  const RECT ring{0, 0, 4, 4};
  FrameRect(f.dc, &ring, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // The 4 by 4 square less its 2 by 2 centre: 16 - 4 = 12.
  EXPECT_EQ(f.Painted(0).size(), 12u);
  EXPECT_EQ(f.At(1, 1), 0u);
  InvertRect(f.dc, &ring);
  EXPECT_EQ(f.At(1, 1), 0xFFFFFFu);
  EXPECT_EQ(f.At(0, 0), 0u);
  InvertRect(f.dc, &ring);
  EXPECT_EQ(f.Painted(0).size(), 12u);
}

TEST(WinGdiRaster, FrameRgnTracesTheRegionsInnerEdge) {
  Canvas c(10, 10);
  HRGN region = CreateRectRgn(1, 1, 7, 5);
  HRGN notch = CreateRectRgn(3, 1, 5, 2);
  CombineRgn(region, region, notch, RGN_DIFF);
  // The region has 6 * 4 - 2 = 22 pixels. Its inner block, columns 2 to 5 of rows 2 and 3, has 8,
  // but (3,2) and (4,2) touch the notch and so belong to the frame, leaving 6 unpainted.
  EXPECT_TRUE(FrameRgn(c.dc, region, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), 1, 1));
  // Every pixel of the 22-pixel region but the 6 interior ones with four neighbours inside.
  EXPECT_EQ(c.Painted(0).size(), 22u - 6u);
  EXPECT_EQ(c.At(3, 2), 0xFFFFFFu);  // under the notch
  EXPECT_EQ(c.At(2, 3), 0u);
  DeleteObject(region);
  DeleteObject(notch);
}

TEST(WinGdiRaster, MonochromePatternsAnchorAtTheBrushOrigin) {
  // Monochrome rows are padded to 16 bits, hence WORD. On a little-endian host the low byte comes
  // first, and its top bit is the leftmost pixel: 0xAA starts with a 1 bit, 0x55 with a 0 bit.
  const WORD rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH brush = CreatePatternBrush(pattern);
  DeleteObject(pattern);  // the brush keeps its own copy
  const RECT all{0, 0, 10, 4};
  auto paint = [&](Canvas& c, int windowX, int brushX) {
    SetTextColor(c.dc, RGB(255, 0, 0));  // 0 bits
    SetBkColor(c.dc, RGB(0, 0, 255));    // 1 bits
    SetWindowOrgEx(c.dc, windowX, 0, nullptr);
    SetBrushOrgEx(c.dc, brushX, 0, nullptr);
    // Shifted by the window origin, so the rectangle lands on the same device pixels whatever
    // windowX is.
    RECT r{all.left + windowX, all.top, all.right + windowX, all.bottom};
    FillRect(c.dc, &r, brush);
  };
  Canvas plain(10, 4);
  paint(plain, 0, 0);
  EXPECT_EQ(plain.At(0, 0), 0x0000FFu);
  EXPECT_EQ(plain.At(1, 0), 0xFF0000u);
  EXPECT_EQ(plain.At(0, 1), 0xFF0000u);
  EXPECT_EQ(plain.At(8, 0), 0x0000FFu);  // repeats every 8 pixels
  // Moving the window origin leaves the pattern where it was on the device.
  Canvas moved(10, 4);
  paint(moved, 3, 0);
  EXPECT_EQ(moved.Pixels(), plain.Pixels());
  // Moving the brush origin shifts it.
  Canvas shifted(10, 4);
  // Pattern column 0 now falls on pixel 1, and pixel 0 takes column 7, a 0 bit in 0xAA, so it is
  // red.
  paint(shifted, 0, 1);
  EXPECT_EQ(shifted.At(0, 0), 0xFF0000u);
  EXPECT_EQ(shifted.At(1, 0), 0x0000FFu);
  DeleteObject(brush);
}

TEST(WinGdiRaster, HatchesHonourTheBackgroundMode) {
  HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, RGB(255, 255, 255));
  const RECT all{0, 0, 8, 8};
  Canvas opaque(8, 8);
  SetBkColor(opaque.dc, RGB(0, 0, 255));
  FillRect(opaque.dc, &all, hatch);
  // In the default opaque mode the gaps get the blue background colour: 8 white pixels and 56 blue
  // ones.
  EXPECT_EQ(opaque.Painted(0).size(), 64u);
  Canvas clear(8, 8);
  SetBkMode(clear.dc, TRANSPARENT);
  FillRect(clear.dc, &all, hatch);
  EXPECT_EQ(clear.Painted(0).size(), 8u);  // one line of eight
  DeleteObject(hatch);
}

TEST(WinGdiRaster, PatBltAppliesTernaryCodes) {
  Canvas c(4, 1);
  c.Clear(0x00FF00);
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  // PATINVERT is P ^ D: 0xFFFFFF ^ 0x00FF00 = 0xFF00FF. With a white brush that equals DSTINVERT's
  // plain ~D.
  EXPECT_TRUE(PatBlt(c.dc, 0, 0, 1, 1, PATINVERT));
  EXPECT_TRUE(PatBlt(c.dc, 1, 0, 1, 1, DSTINVERT));
  EXPECT_TRUE(PatBlt(c.dc, 2, 0, 1, 1, BLACKNESS));
  EXPECT_TRUE(PatBlt(c.dc, 4, 0, -1, 1, WHITENESS));  // a negative width reaches left
  EXPECT_EQ(c.At(0, 0), 0xFF00FFu);
  EXPECT_EQ(c.At(1, 0), 0xFF00FFu);
  EXPECT_EQ(c.At(2, 0), 0u);
  EXPECT_EQ(c.At(3, 0), 0xFFFFFFu);
  // SRCCOPY needs a source, which PatBlt does not have.
  EXPECT_FALSE(PatBlt(c.dc, 0, 0, 1, 1, SRCCOPY));
}

}  // namespace

namespace {

TEST(WinGdiRaster, ShapesThinnerThanTheirFrameStayInside) {
  Canvas c(6, 6);
  c.Clear(0x808080);
  Rectangle(c.dc, 1, 1, 2, 4);  // one pixel wide: the pen alone
  EXPECT_EQ(c.Painted(0x808080).size(), 3u);
  EXPECT_EQ(c.At(1, 3), 0u);
  HPEN wide = CreatePen(PS_INSIDEFRAME, 5, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(c.dc, wide);
  Rectangle(c.dc, 3, 0, 6, 3);  // a frame wider than the shape fills it
  EXPECT_EQ(c.At(4, 1), 0xFF0000u);
  EXPECT_EQ(c.At(4, 3), 0x808080u);
  SelectObject(c.dc, old);
  DeleteObject(wide);
  Canvas d(4, 4);
  const RECT dot{1, 1, 2, 2};
  FrameRect(d.dc, &dot, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(d.Painted(0).size(), 1u);
  HRGN region = CreateRectRgn(0, 0, 2, 2);
  // Twice 1 << 30 no longer fits a 32-bit int, so this guards the frame arithmetic against
  // overflow; the whole 2 by 2 region is frame.
  EXPECT_TRUE(FrameRgn(d.dc, region, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), 1 << 30, 1 << 30));
  EXPECT_EQ(d.Painted(0).size(), 4u);
  DeleteObject(region);
}

TEST(WinGdiRaster, HugeBlitsTouchOnlyWhatIsVisible) {
  Canvas src(2, 2);
  src.Clear(0x123456);
  Canvas dst(3, 3);
  // The request spans 2^56 pixels, so it is only practical when clipped first. The 2 by 2 source
  // bounds the copy, and the other 5 pixels of the destination stay black.
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 1 << 28, 1 << 28, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(dst.Painted(0).size(), 4u);
}

}  // namespace
