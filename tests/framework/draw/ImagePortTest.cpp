// Image ports drawing into display pixmaps, and planar pixels transferred
// into them.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/draw/CImagePort.h"
#include "framework/draw/CMemoryPixmap.h"
#include "framework/draw/CPixmapWalker.h"

namespace Tarvo {
namespace {

// Checks drawing through an image port into its 32-bit pixmap, planar samples transferred into
// that pixmap, the bitmap's life through resizing, copying and detaching, and the grey palettes.
// Drawing calls use logical coordinates taken from the pixmap's bounds, while this helper reads
// memory relative to its first pixel, so logical (100, 50) is read back as (0, 0).
std::uint32_t PixelAt(const CDisplayPixmap& p, int x, int y) {
  std::uint32_t v;
  std::memcpy(&v, p.GetBaseAddress() + y * p.GetRowBytes() + x * 4, 4);
  return v;
}

TEST(ImagePortTest, LogicalCoordinatesAreThePixmapsAndNothingOutsideIsDrawn) {
  CImage image(0, 32, 64, 64);
  image.SetPixmapBounds(CRectL(100, 50, 164, 114));
  CDisplayPixmap& pixmap = image.Pixmap();
  EXPECT_EQ(pixmap.GetBounds(), CRectL(100, 50, 164, 114));
  HDC dc = image.GetSystemContext();
  POINT brush;
  GetBrushOrgEx(dc, &brush);
  // The brush origin is the negated corner modulo 8: -100 gives 4 and -50 gives 6. Patterns of 8
  // pixels thus stay aligned to logical coordinates.
  EXPECT_EQ(brush.x, 4);
  EXPECT_EQ(brush.y, 6);
  SetPixel(dc, 100, 50, RGB(1, 2, 3));
  // One pixel left of the bounds: it must be dropped, leaving its neighbour at 0x010203.
  SetPixel(dc, 99, 50, RGB(9, 9, 9));
  RECT beyond{164, 50, 200, 60};
  FillRect(dc, &beyond, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(PixelAt(pixmap, 0, 0) & 0xFFFFFF, 0x010203u);
  EXPECT_EQ(PixelAt(pixmap, 63, 0), 0u);
  CRectL device, logical;
  image.GetPortFrame(device);
  image.GetPortBounds(logical);
  EXPECT_EQ(device, CRectL(0, 0, 64, 64));
  EXPECT_EQ(logical, CRectL(100, 50, 164, 114));

  // Planar RGBA transferred into the port's pixmap, premultiplied.
  CMemoryPixmap rgba(8, 2, 1, 4, 4, 0);
  // One row per plane, in the order red, green, blue, alpha. Pixel 0 has red 255 at alpha 128,
  // which premultiplies to 0x80; pixel 1 is opaque and keeps 10, 20, 30.
  const std::uint8_t samples[4][2] = {{255, 10}, {0, 20}, {0, 30}, {128, 255}};
  for (int p = 0; p < 4; ++p) std::memcpy(rgba.GetBaseAddress() + p * 4, samples[p], 2);
  TransferToBitmap(rgba, rgba.GetBounds(), pixmap, CRectL(100, 50, 102, 51));
  EXPECT_EQ(PixelAt(pixmap, 0, 0), 0x80800000u);
  EXPECT_EQ(PixelAt(pixmap, 1, 0), 0xFF0A141Eu);
}

TEST(ImagePortTest, DisplayPixmapsKeepOrRemakeTheirBitmaps) {
  CImagePort port(0, 32);
  CDisplayPixmap empty(&port, 0, 0);
  EXPECT_NE(empty.GetBitmap(), nullptr);  // at least 1 x 1
  empty.SetPort(nullptr);

  CDisplayPixmap p(&port, 4, 3);
  std::memset(p.GetBaseAddress(), 0x5A, 4 * 4 * 3);
  HBITMAP before = p.GetBitmap();
  // Setting the same size must keep both the bitmap and its pixels.
  p.SetSize(4, 3);
  EXPECT_EQ(p.GetBitmap(), before);
  EXPECT_EQ(p.GetBaseAddress()[0], 0x5A);
  CDisplayPixmap copy(p);
  EXPECT_NE(copy.GetBitmap(), p.GetBitmap());
  // Byte 47 is the last of 4 * 4 * 3 = 48, so the copy reaches the end of the pixels.
  EXPECT_EQ(copy.GetBaseAddress()[47], 0x5A);
  EXPECT_EQ(port.GetPixmap(), &p);  // the copy is not attached
  p.SetSize(5, 3);
  EXPECT_NE(p.GetBitmap(), nullptr);
  EXPECT_EQ(p.GetRowBytes(), 20);
  p.SetPort(nullptr);
  EXPECT_EQ(port.GetPixmap(), nullptr);
  EXPECT_EQ(p.GetBaseAddress(), nullptr);
  copy.SetPort(nullptr);
}

TEST(ImagePortTest, GreyPalettesRunFromWhiteToBlack) {
  CImagePort one(2, 1);
  ASSERT_EQ(one.GetPalette().size(), 2u);
  EXPECT_EQ(one.GetPalette()[0].rgbRed, 255);
  EXPECT_EQ(one.GetPalette()[1].rgbRed, 0);
  CImagePort eight(2, 8);
  ASSERT_EQ(eight.GetPalette().size(), 256u);
  EXPECT_EQ(eight.GetPalette()[0].rgbGreen, 255);
  // Entry i holds 255 - i, so 128 gives 127.
  EXPECT_EQ(eight.GetPalette()[128].rgbGreen, 127);
  EXPECT_EQ(eight.GetPalette()[255].rgbGreen, 0);
  EXPECT_EQ(CImagePort(1, 4).GetPalette()[3].rgbBlue, 0);
  EXPECT_TRUE(CImagePort(0, 32).GetPalette().empty());

  // An 8-bit image draws palette colours.
  CImage grey(2, 8, 2, 1);
  SetPixel(grey.GetSystemContext(), 1, 0, RGB(0, 0, 0));
  // Black is the last entry of this reversed palette, so it is stored as index 255.
  EXPECT_EQ(grey.Pixmap().GetBaseAddress()[1], 255);
}

}  // namespace
}  // namespace Tarvo
