// Frame graphics, state images and themes; golden pictures of the frame
// kinds, shapes, lines and blended pictures, and the sheet of every control
// graphic in every state kept as an artifact.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFrameGraphic.h"
#include "framework/draw/CMemoryPixmap.h"
#include "framework/draw/CStateImage.h"
#include "framework/draw/CTheme.h"
#include "platform/WinResources.h"
#include "tests/framework/draw/DrawTestSupport.h"
#include "tests/framework/draw/PngTestSupport.h"

namespace Tarvo {
namespace {

using kestrin::test::Canvas;
using kestrin::test::ExpectMatchesGolden;

// Holds 22 kinds; the two sheets that walk this list are 22 * 24 pixels wide, so a new kind needs
// a wider canvas and new goldens.
const std::int32_t kFrameKinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 50, 51, 52, 53, 54, 55, 56};

// A 12 x 12 RGBA glyph: a disc in `rgb`, transparent around it, with a
// soft edge so that blending shows.
std::string Glyph(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::string raw;
  for (int y = 0; y < 12; ++y) {
    // Each row of raw PNG data starts with a filter byte, and 0 means unfiltered.
    raw.push_back('\0');
    for (int x = 0; x < 12; ++x) {
      // Distances are doubled to stay in whole numbers, as the centre lies between pixels at 5.5.
      // Pixel (5, 5) gives 1 + 1 = 2 and is opaque, (10, 5) gives 81 + 1 = 82 and gets alpha 128,
      // and (11, 5) gives 121 + 1 = 122 and is clear.
      const int d2 = (2 * x - 11) * (2 * x - 11) + (2 * y - 11) * (2 * y - 11);
      const int alpha = d2 <= 64 ? 255 : d2 <= 100 ? 128 : 0;
      raw += std::string{char(r), char(g), char(b), char(alpha)};
    }
  }
  // 8 and 6 are the bit depth and the PNG colour type for RGBA, matching the four bytes per pixel
  // above.
  return kestrin::test::Png(12, 12, 8, 6, raw);
}

// Registers only a normal and a pressed picture, so the other four states must be derived. The
// data is static because the entries point into the strings, which have to outlive this call.
void RegisterStateResources() {
  static const std::string normal = Glyph(0, 128, 255);
  static const std::string pressed = Glyph(255, 64, 0);
  static const KestrinResourceEntry entries[] = {
      {"PICn", "TESTBUTTON.PNG", reinterpret_cast<const unsigned char*>(normal.data()), normal.size()},
      {"PICp", "TESTBUTTON.PNG", reinterpret_cast<const unsigned char*>(pressed.data()), pressed.size()},
  };
  KestrinRegisterResources(nullptr, entries, 2);
}

// The pixmap is planar, one whole plane after another, so alpha is reached by skipping three
// planes of row bytes times height. The picture must therefore have four planes.
std::uint8_t AlphaAt(const CPicture& picture, int x, int y) {
  const CMemoryPixmap& p = *picture.GetPixmap();
  return p.GetBaseAddress()[std::size_t(3) * p.GetRowBytes() * p.GetHeight() + std::size_t(y) * p.GetRowBytes() + x];
}

// The rectangles returned hold four distances, for left, top, right and bottom, and are not areas.
// A divider between left and right thus has 2 at the sides and 0 above and below.
TEST(FrameGraphicTest, InsetsOfEveryKind) {
  EXPECT_EQ(GetFrameInsets(kFramePrimaryGroup), CRectL(2, 2, 2, 2));
  EXPECT_EQ(GetFrameInsets(kFrameOut3D), CRectL(1, 1, 1, 1));
  EXPECT_EQ(GetFrameInsets(kDividerLeftRight), CRectL(2, 0, 2, 0));
  EXPECT_EQ(GetFrameInsets(14), CRectL(0, 0, 0, 0));
  EXPECT_EQ(GetFrameInsetBottom(kDividerBottom), 2);
  const CRectL r(10, 10, 50, 40);
  // Only the top edge moves, from 10 to 12. Outsetting by the same kind must undo an inset
  // exactly, as the next line checks.
  EXPECT_EQ(InsetByFrame(r, kDividerTop), CRectL(10, 12, 50, 40));
  EXPECT_EQ(OutsetByFrame(InsetByFrame(r, kFrameScrollerWell), kFrameScrollerWell), r);
  EXPECT_EQ(CFrameGraphic(r, kFrameSolidGray).GetInterior(), CRectL(11, 11, 49, 39));
  EXPECT_TRUE(CFrameGraphic(kFramePlacard).IsThemedKind());
  EXPECT_FALSE(CFrameGraphic(kFrameEtched).IsThemedKind());
  // These kinds draw nothing, so the canvas must have no ink at all.
  for (std::int32_t kind : {14, 56, 0}) {
    Canvas c(20, 20);
    CFrameGraphic(CRectL(0, 0, 20, 20), kind).Draw(c.image);
    EXPECT_EQ(c.Ink().right, 0) << kind;
  }
}

TEST(StateImageTest, MissingStatesBorrowTheNormalPicture) {
  RegisterStateResources();
  // The resource is registered in capitals, so finding it also shows that the case of the name
  // does not matter.
  const CStateImage set("TestButton.png");
  EXPECT_EQ(set.GetWidth(), 12);
  EXPECT_EQ(AlphaAt(set.GetImage(true, true, true, false), 6, 6), 255);
  // Rollover shares the normal picture; inactive and disabled are faded.
  EXPECT_EQ(set.GetRolloverImage().GetPixmap(), set.GetFirstImage().GetPixmap());
  // The faded picture has alpha 102, which is 255 * 0.4. The normal picture must stay at 255, so
  // fading has to work on a copy.
  EXPECT_EQ(AlphaAt(set.GetInactiveImage(), 6, 6), 102);
  EXPECT_EQ(AlphaAt(set.GetFirstImage(), 6, 6), 255);
  EXPECT_EQ(set.GetDisabledImage().GetPixmap(), set.GetInactiveImage().GetPixmap());
  EXPECT_EQ(set.GetDisabledInactiveImage().GetPixmap(), set.GetInactiveImage().GetPixmap());
  // Disabled wins whatever pressed and hot say.
  const struct {
    bool enabled, active, pressed, hot;
    std::int32_t state;
  } cases[] = {
      {false, true, true, true, 4}, {false, false, true, true, 5}, {true, false, true, true, 3},
      {true, true, true, true, 1},  {true, true, false, true, 2},  {true, true, false, false, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(set.GetImage(c.enabled, c.active, c.pressed, c.hot).GetPixmap(), set.GetStateImage(c.state).GetPixmap())
        << c.state;
  // A state number out of range falls back to the normal picture.
  EXPECT_EQ(set.GetStateImage(9).GetPixmap(), set.GetFirstImage().GetPixmap());
  // A name without any resource gives an empty set of size 0 and no error.
  const CStateImage none("NoSuchButton.png");
  EXPECT_EQ(none.GetWidth(), 0);
  EXPECT_EQ(none.GetHeight(), 0);
}

// Copies share one set and count their handles. Load must give `a` a new set instead of emptying
// the shared one, so b keeps its pictures and becomes the sole holder.
TEST(StateImageTest, ReloadingASharedSetLeavesTheOtherHandles) {
  RegisterStateResources();
  CStateImage a("TestButton.png");
  const CStateImage b(a);
  EXPECT_EQ(a.GetShareCount(), 2u);
  a.Load("NoSuchButton.png");
  EXPECT_EQ(a.GetWidth(), 0);
  EXPECT_EQ(b.GetWidth(), 12);
  EXPECT_EQ(b.GetShareCount(), 1u);
}

TEST(ThemeTest, WithoutTheLibraryEveryThemeIsClosed) {
  EXPECT_FALSE(UxThemeIsAppThemed());
  // Opening a theme without the library is no error: the object stays closed, answers black when
  // asked for a colour, and can be copied.
  const CTheme theme(nullptr, u"BUTTON");
  EXPECT_FALSE(theme.IsOpen());
  EXPECT_EQ(theme.GetColor(5, 1, 3821), CColor(0, 0, 0));
  const CTheme copy(theme);
  EXPECT_FALSE(copy.IsOpen());
}

// ----------------------------------------------------------------- goldens

TEST(DrawingGoldenTest, FrameKinds) {
  // One cell of 24 pixels for each of the 22 kinds: a frame 20 wide and a gap of 4.
  Canvas c(22 * 24, 28);
  c.image.FillRect(CRectL(0, 0, c.width, c.height), CFillTool(*GetDrawTools(true)->GetFaceColor(), 0));
  std::int32_t x = 2;
  for (std::int32_t kind : kFrameKinds) {
    DrawFrame(c.image, CRectL(x, 2, x + 20, 26), kind);
    x += 24;
  }
  ExpectMatchesGolden(c, "frames");
}

TEST(DrawingGoldenTest, ShapesInEveryForm) {
  Canvas c(5 * 26 + 2, 4 * 22 + 2);
  // A tinted ground, unlike white, makes the white erased shapes and the inverted ones stand out.
  c.image.FillRect(CRectL(0, 0, c.width, c.height), CFillTool(CColor(200, 220, 240), 0));
  const CFillTool fill(CColor(255, 160, 0), 0);
  const CFillTool checker(CPattern(0xAA55AA55u, 0xAA55AA55u), CColor(0, 96, 0), CColor(255, 255, 255), 0);
  const CDrawTool line(CColor(0, 0, 160), 2, -1, 0);
  const CFillTool background(CColor(255, 255, 255), 0);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 5; ++col) {
      const CRectL r(2 + col * 26, 2 + row * 22, 2 + col * 26 + 24, 2 + row * 22 + 20);
      // Cuts the lower right part out of the cell, leaving an L shape, so that a region is tested
      // that is not a plain rectangle.
      const CRegion region(CRegion(r), CRegion(CRectL(r.left + 8, r.top + 6, r.right, r.bottom)), &CRegion::Subtract);
      // Each row is a shape (rectangle, oval, round rectangle, region) and each column an action
      // (fill, frame, paint, erase, invert), so row 2, column 1 is case 11, a framed round
      // rectangle.
      switch (row * 5 + col) {
        case 0: c.image.FillRect(r, checker); break;
        case 1: c.image.FrameRect(r, line); break;
        case 2: c.image.PaintRect(r, fill, line); break;
        case 3: c.image.EraseRect(r, background); break;
        case 4: c.image.InvertRect(r); break;
        case 5: c.image.FillOval(r, checker); break;
        case 6: c.image.FrameOval(r, line); break;
        case 7: c.image.PaintOval(r, fill, CDrawTool(CColor(0, 0, 160), 1, 1, 0)); break;
        case 8: c.image.EraseOval(r, background); break;
        case 9: c.image.InvertOval(r); break;
        case 10: c.image.FillRoundRect(r, checker, 8, -1); break;
        case 11: c.image.FrameRoundRect(r, line, 10, 6); break;
        case 12: c.image.PaintRoundRect(r, fill, line, 8, 8); break;
        case 13: c.image.EraseRoundRect(r, background, 6, -1); break;
        case 14: c.image.InvertRoundRect(r, 8, -1); break;
        case 15: c.image.FillRegion(region, checker); break;
        case 16: c.image.FrameRegion(region, line); break;
        case 17: c.image.PaintRegion(region, fill, line); break;
        case 18: c.image.EraseRegion(region, background); break;
        case 19: c.image.InvertRegion(region); break;
      }
    }
  ExpectMatchesGolden(c, "shapes");
}

TEST(DrawingGoldenTest, LinesAndInverts) {
  Canvas c(120, 60);
  const CDrawTool thin(CColor(CColor::kBlack), 1, 1, 0);
  const CDrawTool wide(CColor(160, 0, 0), 5, -1, 0);
  const CDrawTool dither(CPattern(0xAA55AA55u, 0xAA55AA55u), 3, -1, 0);
  // Walks a 3 by 3 grid of directions around (30, 30). i = 0 goes up and left, and i = 4 gives a
  // line of no length at the centre.
  for (int i = 0; i < 8; ++i) c.image.DrawLine(30, 30, 30 + (i % 3 - 1) * 25, 30 + (i / 3 - 1) * 25, thin);
  // Start and end are the same point, so what shows is the mark of the pen itself.
  c.image.DrawLine(4, 52, 4, 52, CDrawTool(CColor(0, 0, 200), 5, 3, 0));
  // LineTo and Line work from the current position with the selected tool, so the order matters:
  // LineTo ends at (110, 20), and the relative Line goes on from there to (80, 50).
  c.image.MoveTo(62, 6);
  c.image.SelectLine(wide);
  c.image.LineTo(110, 20);
  c.image.Line(-30, 30);
  c.image.DrawLine(62, 54, 116, 40, dither);
  // The inverts come last because they act on the lines already drawn. Where the two shapes
  // overlap, the second turns pixels back.
  c.image.InvertRect(CRectL(70, 2, 90, 58));
  c.image.InvertOval(CRectL(80, 30, 118, 58));
  ExpectMatchesGolden(c, "lines");
}

// A planar pixmap of `planes` planes with gradients, for blending.
CMemoryPixmap Gradient(std::int32_t planes) {
  CMemoryPixmap p(8, 16, 16, planes, 4, 0);
  for (int plane = 0; plane < planes; ++plane)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // With two or four planes the last one is alpha. It runs from 0 at the left to 15 * 17 =
        // 255 at the right, so blending is seen over its full range.
        const bool alpha = plane == planes - 1 && (planes == 2 || planes == 4);
        // The largest colour values are 15 * 16 = 240 and 30 * 8 = 240, so nothing wraps when
        // stored in a byte.
        const int v = alpha ? (x * 17) : plane == 0 ? y * 16 : plane == 1 ? 255 - x * 16 : (x + y) * 8;
        p.GetBaseAddress()[std::size_t(plane) * p.GetRowBytes() * 16 + std::size_t(y) * p.GetRowBytes() + x] =
            static_cast<std::uint8_t>(v);
      }
  return p;
}

TEST(DrawingGoldenTest, BlendedAndMaskedPictures) {
  Canvas c(6 * 36, 40);
  // A striped ground shows through wherever a picture is partly transparent, which a plain one
  // would hide.
  c.image.FillRect(CRectL(0, 0, c.width, c.height),
                   CFillTool(CPattern(0xF0F0F0F0u, 0x0F0F0F0Fu), CColor(90, 90, 90), CColor(230, 230, 230), 0));
  // One cell of 36 pixels per plane count, each holding the picture at full size, doubled and
  // halved.
  for (std::int32_t planes = 1; planes <= 4; ++planes) {
    CMemoryPixmap p = Gradient(planes);
    const std::int32_t x = 2 + (planes - 1) * 36;
    c.image.DrawPixmap(p, CRectL(0, 0, 16, 16), CRectL(x, 2, x + 16, 18));
    c.image.DrawPixmap(p, CRectL(0, 0, 16, 16), CRectL(x, 20, x + 32, 36));      // enlarged
    c.image.DrawPixmap(p, CRectL(0, 0, 16, 16), CRectL(x + 18, 2, x + 26, 10));  // halved
  }
  CMemoryPixmap mask = Gradient(2);
  // The masks use the fifth and sixth cells, at x = 2 + 4 * 36 = 146 and 182. They differ in
  // colour and in the last argument, so both settings of it are on the picture.
  c.image.DrawPixmapMask(mask, CRectL(0, 0, 16, 16), CRectL(146, 2, 178, 34), CFillTool(CColor(0, 0, 200), 0), false);
  c.image.DrawPixmapMask(mask, CRectL(0, 0, 16, 16), CRectL(182, 2, 214, 34), CFillTool(CColor(200, 0, 0), 0), true);
  ExpectMatchesGolden(c, "pictures");
}

// Every frame kind, and a state-image set in its six states, on one sheet
// for a person to look at; it is a golden too.
TEST(DrawingGoldenTest, ControlGraphicsSheet) {
  RegisterStateResources();
  // The frames take the first 28 rows; two further rows of 22 hold the state pictures and their
  // masks.
  Canvas c(22 * 24, 28 + 2 * 22);
  const CFillTool face(*GetDrawTools(true)->GetFaceColor(), 0);
  c.image.FillRect(CRectL(0, 0, c.width, c.height), face);
  std::int32_t x = 2;
  for (std::int32_t kind : kFrameKinds) {
    // Draws through CFrameGraphic, where the frames golden above calls DrawFrame directly, so both
    // ways in are covered.
    CFrameGraphic(CRectL(x, 2, x + 20, 26), kind).Draw(c.image);
    x += 24;
  }
  const CStateImage set("TestButton.png");
  for (std::int32_t state = 0; state < 6; ++state) {
    const CRectL cell(2 + state * 24, 30, 22 + state * 24, 50);
    // The point is the middle of the cell and 0.5, 0.5 centres the picture on it; for state 0 that
    // is (12, 40).
    c.image.DrawPicture(set.GetStateImage(state), CPointL{(cell.left + cell.right) / 2, 40}, 0.5, 0.5, nullptr);
    c.image.DrawPictureMask(set.GetStateImage(state), CRectL(cell.left, 52, cell.left + 12, 64),
                            *GetDrawTools(true)->GetButtonTextFill(), false);
  }
  // The sheet is written before the comparison, so it can be looked at even when the golden does
  // not match.
  kestrin::test::WritePng(c, kestrin::test::ArtifactPath("control_graphics"));
  ExpectMatchesGolden(c, "control_graphics");
}

}  // namespace
}  // namespace Tarvo
