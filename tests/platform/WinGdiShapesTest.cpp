/*
 * Checks filled and outlined shapes pixel by pixel against GDI regions built from the same
 * coordinates. The tests draw on a white Canvas and hand it with a region to ExpectPaintedIs,
 * which treats a pixel as painted when it is no longer white, so the pens and brushes used for it
 * must not be white. Regions serve both as the expected result and as the thing under test, with
 * fixed points and boxes checked separately. Pens, brushes and regions created here are deleted by
 * the tests, after a stock object has taken the place of a selected pen or brush.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/WinError.h"
#include "platform/WinGdi.h"
#include "tests/platform/WinGdiTestSupport.h"

using kestrin::test::Canvas;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

// Every pixel of the canvas that differs from white, against a region.
void ExpectPaintedIs(const Canvas& canvas, HRGN region, const char* what) {
  // Counts differences in both directions, paint outside the region and gaps inside it, and
  // reports one total instead of a failure per pixel.
  int mismatches = 0;
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x)
      if ((canvas.At(x, y) != kWhite) != (PtInRegion(region, x, y) != FALSE)) ++mismatches;
  EXPECT_EQ(mismatches, 0) << what;
}

TEST(WinGdiShapes, ShapesCoverThePixelsOfTheirRegions) {
  // Each case pairs a drawing call with a factory for the region it should match, so that the loop
  // can make and delete a fresh region per case.
  struct Case {
    const char* name;
    std::function<void(HDC)> draw;
    std::function<HRGN()> region;
  };
  const POINT triangle[] = {{2, 2}, {20, 2}, {2, 14}};
  const std::vector<Case> cases = {
      {"ellipse", [](HDC dc) { Ellipse(dc, 1, 2, 21, 14); }, [] { return CreateEllipticRgn(1, 2, 21, 14); }},
      {"circle", [](HDC dc) { Ellipse(dc, 0, 0, 10, 10); }, [] { return CreateEllipticRgn(0, 0, 10, 10); }},
      {"round rect", [](HDC dc) { RoundRect(dc, 1, 1, 21, 15, 8, 6); },
       [] { return CreateRoundRectRgn(1, 1, 21, 15, 8, 6); }},
      {"square corners", [](HDC dc) { RoundRect(dc, 1, 1, 21, 15, 0, 0); }, [] { return CreateRectRgn(1, 1, 21, 15); }},
      {"triangle", [&](HDC dc) { Polygon(dc, triangle, 3); }, [&] { return CreatePolygonRgn(triangle, 3, ALTERNATE); }},
  };
  for (const Case& c : cases) {
    Canvas canvas(24, 18);
    canvas.Clear(kWhite);
    // Without a pen the first pass shows the brush's own coverage.
    SelectObject(canvas.dc, GetStockObject(NULL_PEN));
    SelectObject(canvas.dc, GetStockObject(BLACK_BRUSH));
    HRGN region = c.region();
    ASSERT_NE(region, nullptr) << c.name;
    // The brush alone covers the region of the box one smaller right and
    // bottom; with a pen, the region of the box itself.
    c.draw(canvas.dc);
    if (std::string(c.name) != "triangle") {
      // The ellipses and the square-cornered box take the smaller shape from the region's bounds:
      // the ellipse 1, 2, 21, 14 is compared with 1, 2, 20, 13. The round rectangle repeats its
      // literals, because its corner size of 8 by 6 cannot be read from the bounds.
      RECT box{};
      GetRgnBox(region, &box);
      HRGN smaller =
          std::string(c.name) == "square corners" ? CreateRectRgn(box.left, box.top, box.right - 1, box.bottom - 1)
          : std::string(c.name) == "round rect"   ? CreateRoundRectRgn(1, 1, 20, 14, 8, 6)
                                                  : CreateEllipticRgn(box.left, box.top, box.right - 1, box.bottom - 1);
      ExpectPaintedIs(canvas, smaller, c.name);
      DeleteObject(smaller);
    } else {
      ExpectPaintedIs(canvas, region, c.name);
    }
    // Now outline and interior together. Black and grey both differ from white, so either counts
    // as painted.
    canvas.Clear(kWhite);
    SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
    SelectObject(canvas.dc, GetStockObject(GRAY_BRUSH));
    c.draw(canvas.dc);
    // A polygon's outline also covers the right and bottom edges its
    // interior leaves out.
    if (std::string(c.name) != "triangle") ExpectPaintedIs(canvas, region, c.name);
    // Mix modes touch each pixel once: NOTXOR twice restores white.
    SetROP2(canvas.dc, R2_NOTXORPEN);
    // The canvas still holds the outlined grey shape, so this checks restoring over mixed colours.
    // The mode computes NOT (dest XOR source), and doing that twice returns the destination: with
    // black on white, 0xFFFFFF becomes 0 and then 0xFFFFFF again.
    const std::vector<std::uint32_t> before = canvas.Pixels();
    c.draw(canvas.dc);
    c.draw(canvas.dc);
    EXPECT_EQ(canvas.Pixels(), before) << c.name;
    canvas.Clear(kWhite);
    c.draw(canvas.dc);
    c.draw(canvas.dc);
    EXPECT_TRUE(canvas.Painted(kWhite).empty()) << c.name;
    DeleteObject(region);
  }
}

TEST(WinGdiShapes, EllipseEdgesAndPens) {
  HRGN circle = CreateEllipticRgn(0, 0, 10, 10);
  RECT box{};
  // A region that is not a single rectangle reports COMPLEXREGION, while its bounds are still the
  // full box asked for.
  EXPECT_EQ(GetRgnBox(circle, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 10);
  EXPECT_EQ(box.bottom, 10);
  // Symmetric both ways, corners out, the middle of each side in.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // The columns run from 0 to 9, so the mirror of x is 9 - x, and the same holds for rows.
      EXPECT_EQ(PtInRegion(circle, x, y), PtInRegion(circle, 9 - x, y)) << x << "," << y;
      EXPECT_EQ(PtInRegion(circle, x, y), PtInRegion(circle, x, 9 - y)) << x << "," << y;
    }
  EXPECT_FALSE(PtInRegion(circle, 0, 0));
  EXPECT_FALSE(PtInRegion(circle, 0, 1));
  EXPECT_TRUE(PtInRegion(circle, 0, 4));
  EXPECT_TRUE(PtInRegion(circle, 4, 9));
  DeleteObject(circle);

  // A 3-pixel pen frames inside the ellipse; the brush fills what is left.
  Canvas canvas(24, 24);
  canvas.Clear(kWhite);
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
  SelectObject(canvas.dc, pen);
  SelectObject(canvas.dc, GetStockObject(BLACK_BRUSH));
  SetWindowOrgEx(canvas.dc, -2, -2, nullptr);  // logical (0, 0) is pixel (2, 2)
  // The ellipse spans device pixels 2 to 21 both ways, and row 12 crosses its middle. There the
  // pen takes columns 2 to 4, the brush starts at 5, and the last pen column on the right is 21.
  Ellipse(canvas.dc, 0, 0, 20, 20);
  const std::uint32_t row[] = {kWhite, kWhite, 0xFF0000, 0xFF0000, 0xFF0000, 0, 0};
  for (int x = 0; x < 7; ++x) EXPECT_EQ(canvas.At(x, 12), row[x]) << x;
  EXPECT_EQ(canvas.At(21, 12), 0xFF0000u);
  EXPECT_EQ(canvas.At(22, 12), kWhite);
  // Deselects the red pen so that it can be deleted while the canvas is still alive.
  SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

TEST(WinGdiShapes, PolygonFillModes) {
  // A pentagram: its centre is enclosed twice.
  const POINT star[] = {{20, 0}, {32, 38}, {0, 14}, {40, 14}, {8, 38}};
  HRGN alternate = CreatePolygonRgn(star, 5, ALTERNATE);
  HRGN winding = CreatePolygonRgn(star, 5, WINDING);
  // ALTERNATE goes by the parity of edge crossings, so the twice-enclosed centre is outside.
  // WINDING takes in every point with a non-zero winding number. The point (20, 8) in the top tip
  // is enclosed once and is inside under both.
  EXPECT_FALSE(PtInRegion(alternate, 20, 20));
  EXPECT_TRUE(PtInRegion(winding, 20, 20));
  EXPECT_TRUE(PtInRegion(alternate, 20, 8));
  EXPECT_TRUE(PtInRegion(winding, 20, 8));
  // The polygon fill follows the DC's mode.
  Canvas canvas(44, 44);
  canvas.Clear(kWhite);
  SelectObject(canvas.dc, GetStockObject(NULL_PEN));
  SelectObject(canvas.dc, GetStockObject(BLACK_BRUSH));
  EXPECT_EQ(GetPolyFillMode(canvas.dc), ALTERNATE);
  Polygon(canvas.dc, star, 5);
  ExpectPaintedIs(canvas, alternate, "alternate");
  EXPECT_EQ(SetPolyFillMode(canvas.dc, WINDING), ALTERNATE);
  // Drawn over the first star without clearing. That works because the winding region contains the
  // alternate one and only adds to it.
  Polygon(canvas.dc, star, 5);
  ExpectPaintedIs(canvas, winding, "winding");
  // Zero signals failure here, since a successful call returns the previous mode, which is never
  // zero.
  EXPECT_EQ(SetPolyFillMode(canvas.dc, 7), 0);
  // A rectangle as a polygon is the rectangle's region.
  const POINT square[] = {{3, 4}, {13, 4}, {13, 9}, {3, 9}};
  // Like a rectangle region, the polygon leaves out its right and bottom edges: columns 3 to 12,
  // rows 4 to 8.
  HRGN polygon = CreatePolygonRgn(square, 4, ALTERNATE);
  HRGN rect = CreateRectRgn(3, 4, 13, 9);
  EXPECT_TRUE(EqualRgn(polygon, rect));
  // Bad arguments and shapes too large to walk are refused.
  EXPECT_EQ(CreatePolygonRgn(nullptr, 3, ALTERNATE), nullptr);
  EXPECT_EQ(CreatePolygonRgn(square, 4, 3), nullptr);
  EXPECT_EQ(CreateEllipticRgn(0, 0, 2000000000, 10), nullptr);
  // The width of 4,000,000,000 does not even fit a signed 32-bit integer, though both coordinates
  // do.
  EXPECT_FALSE(Ellipse(canvas.dc, -2000000000, 0, 2000000000, 10));
  // A box of zero width is not an error: it gives a valid handle to an empty region, which still
  // has to be deleted.
  HRGN empty = CreateEllipticRgn(5, 5, 5, 9);
  RECT none{};
  EXPECT_EQ(GetRgnBox(empty, &none), NULLREGION);
  for (HRGN r : {alternate, winding, polygon, rect, empty}) DeleteObject(r);
}

TEST(WinGdiShapes, WidenedPathsFillThePensArea) {
  // The wide-line recipe: record, widen with a square-ended mitred pen, fill.
  const LOGBRUSH red{BS_SOLID, RGB(255, 0, 0), 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_JOIN_MITER | PS_ENDCAP_SQUARE | PS_INSIDEFRAME, 5, &red, 0, nullptr);
  ASSERT_NE(pen, nullptr);
  HPEN thin = ExtCreatePen(PS_GEOMETRIC | PS_JOIN_MITER | PS_ENDCAP_SQUARE | PS_INSIDEFRAME, 3, &red, 0, nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
  struct Case {
    const char* name;
    HPEN pen;
    std::vector<POINT> points;
    std::vector<RECT> covered;
  };
  // A 5-pixel pen reaches 2 pixels to each side of the line, and its square ends reach 2 beyond
  // the end points: (5, 10) to (25, 10) covers columns 3 to 27 and rows 8 to 12. The 3-pixel pen
  // reaches 1, so a line of no length still leaves a 3 by 3 square.
  const std::vector<Case> cases = {
      {"horizontal", pen, {{5, 10}, {25, 10}}, {{3, 8, 28, 13}}},
      {"vertical", pen, {{10, 5}, {10, 25}}, {{8, 3, 13, 28}}},
      {"right angle", thin, {{10, 10}, {30, 10}, {30, 30}}, {{9, 9, 32, 12}, {29, 9, 32, 32}}},
      {"a point", thin, {{10, 10}, {10, 10}}, {{9, 9, 12, 12}}},
  };
  for (const Case& c : cases) {
    Canvas canvas(40, 40);
    canvas.Clear(kWhite);
    SelectObject(canvas.dc, c.pen);
    SelectObject(canvas.dc, brush);
    ASSERT_TRUE(BeginPath(canvas.dc));
    MoveToEx(canvas.dc, c.points[0].x, c.points[0].y, nullptr);
    for (std::size_t i = 1; i < c.points.size(); ++i) LineTo(canvas.dc, c.points[i].x, c.points[i].y);
    EXPECT_TRUE(canvas.Painted(kWhite).empty()) << c.name;  // recording draws nothing
    ASSERT_TRUE(EndPath(canvas.dc));
    // WidenPath replaces the recorded line with the outline of its stroke, using the selected pen.
    // It needs a closed path, and must come before FillPath, which fills with the brush and
    // consumes the path.
    ASSERT_TRUE(WidenPath(canvas.dc));
    ASSERT_TRUE(FillPath(canvas.dc));
    // Starts empty and collects the rectangles by union, so the corner shared by the two arms of
    // the right angle counts once.
    HRGN expected = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : c.covered) {
      HRGN part = CreateRectRgnIndirect(&r);
      CombineRgn(expected, expected, part, RGN_OR);
      DeleteObject(part);
    }
    ExpectPaintedIs(canvas, expected, c.name);
    DeleteObject(expected);
    // The path is used up.
    SetLastError(0);
    EXPECT_FALSE(FillPath(canvas.dc));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CAN_NOT_COMPLETE));
    // The pens and the brush are shared by all cases and deleted at the end of the test, so no
    // canvas may keep them selected.
    SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
    SelectObject(canvas.dc, GetStockObject(WHITE_BRUSH));
  }

  // A rectangle recorded in a path encloses the rectangle's region, in
  // device coordinates.
  Canvas canvas(40, 40);
  // Shifts x by 5 in device space, which turns logical columns 2 to 12 into the 7 to 17 expected
  // below.
  SetViewportOrgEx(canvas.dc, 5, 0, nullptr);
  BeginPath(canvas.dc);
  Rectangle(canvas.dc, 2, 3, 12, 9);
  EndPath(canvas.dc);
  HRGN fromPath = PathToRegion(canvas.dc);
  HRGN rect = CreateRectRgn(7, 3, 17, 9);
  EXPECT_TRUE(EqualRgn(fromPath, rect));
  // No path is being recorded any more, and PathToRegion has used up the finished one, so both
  // calls fail.
  EXPECT_FALSE(EndPath(canvas.dc));
  EXPECT_EQ(PathToRegion(canvas.dc), nullptr);
  BeginPath(canvas.dc);
  EXPECT_FALSE(WidenPath(canvas.dc));  // still open
  EXPECT_TRUE(AbortPath(canvas.dc));
  DeleteObject(fromPath);
  DeleteObject(rect);

  // Extended pens read back as such; cosmetic ones are one pixel wide.
  EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_EXTPEN));
  EXTLOGPEN ext{};
  EXPECT_EQ(GetObjectW(pen, sizeof ext, &ext), static_cast<int>(sizeof ext));
  // The style reads back as the exact combination of the four flags given to ExtCreatePen.
  EXPECT_EQ(ext.elpPenStyle, 0x12106u);
  EXPECT_EQ(ext.elpWidth, 5u);
  EXPECT_EQ(ext.elpColor, RGB(255, 0, 0));
  // A cosmetic pen wider than 1 is refused, and so is a geometric pen without a brush description.
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 2, &red, 0, nullptr), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC, 2, nullptr, 0, nullptr), nullptr);
  for (HGDIOBJ o : std::vector<HGDIOBJ>{pen, thin, brush}) DeleteObject(o);
}

}  // namespace
