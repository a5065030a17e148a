/*
 * Checks the state a device context carries: origins, clip, saved levels, selected objects and the
 * depth of its bitmap. Tests change that state through the API and then look both at the answers
 * and at the pixels in memory, because drawing takes logical coordinates while the clip is kept in
 * device coordinates. Memory DCs come from Canvas or CreateCompatibleDC, others from a caller's
 * pixel buffer or the display. Objects are deselected before they are deleted, except where the
 * test is about what happens otherwise.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/WinError.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "tests/platform/WinGdiTestSupport.h"

using kestrin::test::Canvas;

namespace {

TEST(WinGdiDc, DrawingAtTheOriginWritesTheFirstPixel) {
  Canvas c(4, 3);
  // The window origin is subtracted: logical (100, 50) is device (0, 0), and logical (0, 0) is
  // (-100, -50), off the bitmap.
  SetWindowOrgEx(c.dc, 100, 50, nullptr);
  EXPECT_EQ(SetPixel(c.dc, 100, 50, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(c.bits[0], 0x010203u);  // BGRX in memory, X zero
  EXPECT_EQ(GetPixel(c.dc, 100, 50), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(c.dc, 0, 0), CLR_INVALID);  // outside the bitmap
  // The viewport origin moves the other way.
  SetWindowOrgEx(c.dc, 0, 0, nullptr);
  SetViewportOrgEx(c.dc, 2, 1, nullptr);
  SetPixel(c.dc, 0, 0, RGB(255, 0, 0));
  EXPECT_EQ(c.At(2, 1), 0xFF0000u);
  POINT p{0, 0};
  // Converts in place: 0 - window origin 0 + viewport origin 2 = 2, and DPtoLP undoes it.
  LPtoDP(c.dc, &p, 1);
  EXPECT_EQ(p.x, 2);
  DPtoLP(c.dc, &p, 1);
  EXPECT_EQ(p.x, 0);
}

TEST(WinGdiDc, BottomUpSectionsStartAtTheLastRow) {
  // The third argument asks for a bottom-up bitmap, seen below as a positive biHeight.
  Canvas c(2, 2, false);
  SetPixel(c.dc, 1, 0, RGB(0, 0, 255));
  // The top row is stored last, so (1, 0) is at (2 - 1 - 0) * 2 + 1 = 3.
  EXPECT_EQ(c.bits[3] & 0xFFFFFFu, 0x0000FFu);
  DIBSECTION ds{};
  // The size passed in selects the structure that is filled, DIBSECTION here and BITMAP below; the
  // answer is the number of bytes written.
  ASSERT_EQ(GetObjectW(c.bitmap, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmBits, c.bits);
  EXPECT_EQ(ds.dsBmih.biHeight, 2);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(c.bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidthBytes, 8);
  EXPECT_EQ(bm.bmBitsPixel, 32);
}

TEST(WinGdiDc, ClipRegionsStayInDeviceCoordinates) {
  Canvas c(10, 10);
  HRGN clip = CreateRectRgn(0, 0, 4, 4);
  EXPECT_EQ(SelectClipRgn(c.dc, clip), SIMPLEREGION);
  OffsetRgn(clip, 5, 5);  // the DC holds a copy
  // The clip stays at device 0 to 4, which is now logical -3 to 1, so the clip box changes though
  // the clip does not.
  SetWindowOrgEx(c.dc, -3, -3, nullptr);
  RECT box{};
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, -3);
  EXPECT_EQ(box.right, 1);
  const RECT all{-3, -3, 7, 7};
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // The fill covers the whole bitmap in logical terms, device 0 to 10; the clip leaves 4 x 4
  // pixels.
  EXPECT_EQ(c.Painted(0).size(), 16u);
  EXPECT_EQ(c.At(3, 3), 0xFFFFFFu);
  EXPECT_EQ(c.At(4, 4), 0u);

  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(c.dc, copy), 1);
  GetRgnBox(copy, &box);
  EXPECT_EQ(box.left, 0);  // device coordinates, unaffected by the origin
  // IntersectClipRect takes logical coordinates.
  EXPECT_EQ(IntersectClipRect(c.dc, -3, -3, -1, 7), SIMPLEREGION);
  // Logical -3 to -1 is device 0 to 2, cut with the clip's 0 to 4.
  GetClipRgn(c.dc, copy);
  GetRgnBox(copy, &box);
  EXPECT_EQ(box.right, 2);
  // Takes the single pixel at device (0, 0) out of the corner, which leaves an L shape and thus a
  // complex region.
  EXPECT_EQ(ExcludeClipRect(c.dc, -3, -3, -2, -2), COMPLEXREGION);
  EXPECT_EQ(SelectClipRgn(c.dc, nullptr), SIMPLEREGION);
  EXPECT_EQ(GetClipRgn(c.dc, copy), 0);
  DeleteObject(clip);
  DeleteObject(copy);
}

// Saves nest: SaveDC answers the new depth, and RestoreDC takes either such a level or a negative
// count back from the top. Restoring a level also drops the saves above it.
TEST(WinGdiDc, SaveAndRestoreState) {
  Canvas c(2, 2);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  const int level = SaveDC(c.dc);
  EXPECT_EQ(level, 1);
  SelectObject(c.dc, pen);
  SetROP2(c.dc, R2_XORPEN);
  SetWindowOrgEx(c.dc, 5, 5, nullptr);
  SetTextColor(c.dc, RGB(9, 9, 9));
  EXPECT_EQ(SaveDC(c.dc), 2);
  SetBkMode(c.dc, TRANSPARENT);
  // Deleting the selected pen waits for it to be deselected.
  EXPECT_TRUE(DeleteObject(pen));
  // The pen is still selected, both in the DC and in the second save, so the handle stays valid
  // for now.
  EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN));
  // Back to the second save, which was taken with the pen selected; just the background mode
  // changes.
  EXPECT_TRUE(RestoreDC(c.dc, -1));
  EXPECT_EQ(GetBkMode(c.dc), OPAQUE);
  EXPECT_TRUE(RestoreDC(c.dc, level));
  EXPECT_EQ(GetROP2(c.dc), R2_COPYPEN);
  EXPECT_EQ(GetTextColor(c.dc), RGB(0, 0, 0));
  POINT org{};
  GetWindowOrgEx(c.dc, &org);
  EXPECT_EQ(org.x, 0);
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetObjectType(pen), 0u);  // gone with its last selection
  EXPECT_FALSE(RestoreDC(c.dc, 1));   // nothing saved any more
  // Neither 0 here nor 7 below is a valid mode, and both calls answer 0 for failure.
  EXPECT_EQ(SetROP2(c.dc, 0), 0);
  EXPECT_EQ(SetBkMode(c.dc, 7), 0);
}

TEST(WinGdiDc, BitmapsSelectIntoOneMemoryDc) {
  Canvas c(2, 2);
  HDC other = CreateCompatibleDC(nullptr);
  // The canvas's own DC already holds this bitmap, so a second DC is refused it.
  EXPECT_EQ(SelectObject(other, c.bitmap), nullptr);
  EXPECT_FALSE(DeleteObject(c.bitmap));  // still selected
  // A fresh memory DC holds a 1x1 monochrome bitmap, so its compatible
  // bitmaps are monochrome too.
  HBITMAP mono = CreateCompatibleBitmap(other, 3, 3);
  BITMAP bm{};
  GetObjectW(mono, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  HBITMAP colour = CreateCompatibleBitmap(c.dc, 3, 3);
  GetObjectW(colour, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(CreateBitmap(0, 5, 1, 32, nullptr), nullptr);
  // 2^20 * 2^20 pixels of 4 bytes are 2^42 bytes, a size that would wrap to 0 in 32 bits.
  EXPECT_EQ(CreateBitmap(1 << 20, 1 << 20, 1, 32, nullptr), nullptr);
  DeleteObject(mono);
  DeleteObject(colour);
  DeleteDC(other);
}

TEST(WinGdiDc, SurfaceDcsKeepTheirClip) {
  // The DC draws straight into this buffer, so the vector must outlive it and must not be resized.
  std::vector<std::uint32_t> store(8 * 4, 0);
  // The area given at creation is a fixed limit that a selected clip can narrow but not widen: 4 x
  // 2 = 8 pixels.
  const RECT paint{2, 1, 6, 3};
  HDC dc = KestrinCreateSurfaceDC(store.data(), 8, 4, 32, &paint);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_DC));
  HRGN wide = CreateRectRgn(0, 0, 8, 4);
  SelectClipRgn(dc, wide);  // cannot widen the paint area
  const RECT all{0, 0, 8, 4};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(std::count(store.begin(), store.end(), 0xFFFFFFu), 8);
  EXPECT_EQ(store[1 * 8 + 2], 0xFFFFFFu);
  // A surface DC stays bound to its buffer and takes no bitmap.
  EXPECT_EQ(SelectObject(dc, CreateBitmap(1, 1, 1, 1, nullptr)), nullptr);
  EXPECT_TRUE(DeleteDC(dc));
  DeleteObject(wide);
  EXPECT_EQ(KestrinCreateSurfaceDC(store.data(), 8, 4, 16, nullptr), nullptr);
}

TEST(WinGdiDc, PaletteSectionsTakeTheNearestEntry) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[3];
  } info{{sizeof(BITMAPINFOHEADER), 4, -1, 1, 8, BI_RGB, 0, 0, 0, 3, 0},
         {{0, 0, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}}};
  void* raw = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &raw, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // SetPixel answers the colour really stored. By squared distance, (200, 10, 10) is 3225 from red
  // and 40200 from black, so it lands on entry 1.
  EXPECT_EQ(SetPixel(dc, 0, 0, RGB(200, 10, 10)), RGB(255, 0, 0));
  EXPECT_EQ(SetPixel(dc, 1, 0, RGB(250, 250, 240)), RGB(255, 255, 255));
  const auto* bytes = static_cast<const std::uint8_t*>(raw);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 2);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
  // The same header at 24 bits is refused, and the failed call also sets the bits pointer to null.
  info.header.biBitCount = 24;
  EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &raw, nullptr, 0), nullptr);
  EXPECT_EQ(raw, nullptr);
}

TEST(WinGdiDc, DisplayDcHasTheScreensSizeAndColourDepth) {
  HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(display, nullptr);
  // The metrics may be 0 without a screen; the DC still reports at least 1.
  EXPECT_EQ(GetDeviceCaps(display, HORZRES), std::max(1, GetSystemMetrics(SM_CXSCREEN)));
  EXPECT_EQ(GetDeviceCaps(display, VERTRES), std::max(1, GetSystemMetrics(SM_CYSCREEN)));
  EXPECT_EQ(GetDeviceCaps(display, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(display, LOGPIXELSY), 96);
  EXPECT_EQ(GetObjectType(display), static_cast<DWORD>(OBJ_DC));
  // Bitmaps compatible with it are in colour, unlike a fresh memory DC's.
  HBITMAP bitmap = CreateCompatibleBitmap(display, 4, 4);
  BITMAP info{};
  GetObjectW(bitmap, sizeof info, &info);
  EXPECT_EQ(info.bmBitsPixel, 32);
  HDC memory = CreateCompatibleDC(display);
  // A fresh memory DC holds a 1 x 1 monochrome bitmap, so it has 1 bit even when made from a
  // 32-bit display.
  EXPECT_EQ(GetDeviceCaps(memory, BITSPIXEL), 1);
  TEXTMETRICW tm{};
  EXPECT_TRUE(GetTextMetricsW(display, &tm));
  DeleteDC(memory);
  DeleteObject(bitmap);
  DeleteDC(display);
  // The device name is matched without regard to case; other names and null give no DC.
  HDC lower = CreateDCW(u"display", nullptr, nullptr, nullptr);
  EXPECT_NE(lower, nullptr);
  DeleteDC(lower);
  EXPECT_EQ(CreateDCW(u"WINSPOOL", nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateDCW(nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetDeviceCaps(nullptr, BITSPIXEL), 0);
}

}  // namespace
