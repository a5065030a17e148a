// Draws a page of primitives and text and keeps it as a PNG in the build tree
// (artifacts/platform/gdi_page.png) for a person to look at.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/WinGdi.h"
#include "tests/platform/WinGdiTestSupport.h"

using kestrin::test::Canvas;

namespace {

void DrawPage(HDC dc) {
  const RECT page{0, 0, 320, 260};
  FillRect(dc, &page, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  // Rectangles with and without pens, and hatches.
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  SelectObject(dc, face);
  Rectangle(dc, 10, 10, 70, 50);
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 102, 204));
  SelectObject(dc, hatch);
  Rectangle(dc, 80, 10, 140, 50);
  SetBkMode(dc, TRANSPARENT);
  HBRUSH cross = CreateHatchBrush(HS_CROSS, RGB(200, 0, 0));
  SelectObject(dc, cross);
  SelectObject(dc, GetStockObject(NULL_PEN));
  Rectangle(dc, 150, 10, 210, 50);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(hatch);
  DeleteObject(cross);
  // A fan of lines.
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 128, 0));
  SelectObject(dc, pen);
  for (int i = 0; i <= 8; ++i) {
    MoveToEx(dc, 250, 60, nullptr);
    LineTo(dc, 220 + i * 8, 10);
  }
  // A 0xAA55 pattern, an inverted band and an XOR-drawn frame.
  const BYTE rows[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
  HBITMAP bits = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH pattern = CreatePatternBrush(bits);
  const RECT patterned{10, 60, 110, 110};
  FillRect(dc, &patterned, pattern);
  const RECT band{10, 80, 110, 90};
  InvertRect(dc, &band);
  SetROP2(dc, R2_NOTXORPEN);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 5, 55, 115, 115);
  SetROP2(dc, R2_COPYPEN);
  // A region with a hole, framed.
  HRGN region = CreateRectRgn(130, 60, 210, 110);
  HRGN hole = CreateRectRgn(150, 75, 190, 95);
  CombineRgn(region, region, hole, RGN_DIFF);
  FillRgn(dc, region, GetSysColorBrush(COLOR_HIGHLIGHT));
  FrameRgn(dc, region, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 2, 1);
  // Translucent red over the lot.
  Canvas red(1, 1);
  red.bits[0] = 0x80800000u;
  AlphaBlend(dc, 220, 70, 80, 40, red.dc, 0, 0, 1, 1, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  // The pattern square, shrunk with HALFTONE to grey.
  SetStretchBltMode(dc, HALFTONE);
  StretchBlt(dc, 10, 130, 25, 25, dc, 10, 60, 50, 50, SRCCOPY);
  // Text: alignments about a marked point, a wrapped box, prefixes and ellipses.
  HFONT ui = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
  HFONT heading = CreateFontW(-18, 0, 0, 0, FW_BOLD, 1, 1, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Times New Roman");
  HFONT mono = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FIXED_PITCH, u"Courier New");
  HGDIOBJ oldFont = SelectObject(dc, heading);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 128));
  TextOutW(dc, 50, 122, u"Lens profiles", 13);
  SelectObject(dc, ui);
  SetTextColor(dc, RGB(0, 0, 0));
  SetPixel(dc, 250, 130, RGB(255, 0, 0));
  SetTextAlign(dc, TA_RIGHT | TA_BASELINE);
  TextOutW(dc, 250, 130, u"right", 5);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  TextOutW(dc, 250, 130, u"left", 4);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 255, 160));
  RECT box{50, 145, 190, 195};
  FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  DrawTextW(dc, u"A wrapped paragraph of text, centred in its box, with &Mnemonic.", -1, &box,
            DT_WORDBREAK | DT_CENTER);
  SetBkMode(dc, TRANSPARENT);
  RECT path{200, 145, 315, 160};
  DrawTextW(dc, u"C:\\Users\\someone\\Pictures\\chart.dng", -1, &path, DT_SINGLELINE | DT_PATH_ELLIPSIS);
  RECT end{200, 162, 315, 177};
  DrawTextW(dc, u"An ending that does not fit", -1, &end, DT_SINGLELINE | DT_END_ELLIPSIS);
  SelectObject(dc, mono);
  RECT code{200, 180, 315, 195};
  DrawTextW(dc, u"k1=0.0125", -1, &code, DT_SINGLELINE | DT_RIGHT);
  SelectObject(dc, oldFont);
  // Curves, a winding star and a wide mitred line from a widened path.
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetSysColorBrush(COLOR_HIGHLIGHT));
  Ellipse(dc, 10, 205, 70, 250);
  HPEN thick = CreatePen(PS_INSIDEFRAME, 4, RGB(0, 128, 0));
  SelectObject(dc, thick);
  SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
  RoundRect(dc, 80, 205, 150, 250, 20, 20);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetSysColorBrush(COLOR_INFOBK));
  const POINT star[] = {{185, 205}, {197, 250}, {162, 222}, {208, 222}, {173, 250}};
  SetPolyFillMode(dc, WINDING);
  Polygon(dc, star, 5);
  const LOGBRUSH blue{BS_SOLID, RGB(0, 0, 200), 0};
  HPEN wide = ExtCreatePen(PS_GEOMETRIC | PS_JOIN_MITER | PS_ENDCAP_SQUARE | PS_INSIDEFRAME, 6, &blue, 0, nullptr);
  HBRUSH blueBrush = CreateSolidBrush(RGB(0, 0, 200));
  SelectObject(dc, wide);
  SelectObject(dc, blueBrush);
  BeginPath(dc);
  MoveToEx(dc, 225, 245, nullptr);
  LineTo(dc, 250, 212);
  LineTo(dc, 275, 245);
  LineTo(dc, 305, 212);
  EndPath(dc);
  WidenPath(dc);
  FillPath(dc);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(thick);
  DeleteObject(wide);
  DeleteObject(blueBrush);
  DeleteObject(ui);
  DeleteObject(heading);
  DeleteObject(mono);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
  DeleteObject(pattern);
  DeleteObject(bits);
  DeleteObject(region);
  DeleteObject(hole);
}

TEST(WinGdiPage, PageOfPrimitivesIsKeptAsPng) {
  Canvas page(320, 260);
  DrawPage(page.dc);
  const std::filesystem::path folder = std::filesystem::path(KESTRIN_BINARY_DIR) / "artifacts" / "platform";
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "gdi_page.png").string();
  // BGRX rows are cairo's RGB24 on a little-endian host.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(page.bits),
                                                                 CAIRO_FORMAT_RGB24, 320, 260, 320 * 4);
  ASSERT_EQ(cairo_surface_write_to_png(surface, file.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);

  // Read back by the PNG decoder: the same pixels.
  cairo_surface_t* back = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(back), 320);
  const int stride = cairo_image_surface_get_stride(back);
  const unsigned char* data = cairo_image_surface_get_data(back);
  int differences = 0;
  for (int y = 0; y < 260; ++y)
    for (int x = 0; x < 320; ++x) {
      std::uint32_t v;
      std::memcpy(&v, data + y * stride + x * 4, 4);
      if ((v & 0xFFFFFFu) != page.At(x, y)) ++differences;
    }
  cairo_surface_destroy(back);
  EXPECT_EQ(differences, 0);
  // Spot checks of what was drawn.
  EXPECT_EQ(page.At(10, 10), 0u);           // pen corner
  EXPECT_EQ(page.At(30, 30), 0xF0F0F0u);    // button face
  EXPECT_EQ(page.At(260, 90), 0xFF7F7Fu);   // red at half over white
  EXPECT_EQ(page.At(20, 140), 0x808080u);   // the halftoned checkerboard
  EXPECT_EQ(page.At(40, 227), 0x3399FFu);   // inside the ellipse
  EXPECT_EQ(page.At(185, 230), 0xFFFFE1u);  // the star's doubly wound centre
}

}  // namespace
