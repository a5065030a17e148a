// The graphics ports: lines, shapes and their tools, origin and clip, the
// screen, window and desktop ports, saved port states, and the text and
// image operations.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "framework/core/text/CString.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CMemoryPixmap.h"
#include "framework/draw/CPortState.h"
#include "framework/draw/CScreenPort.h"
#include "framework/draw/CSystemPort.h"
#include "platform/Windows.h"
#include "tests/framework/draw/DrawTestSupport.h"

namespace Tarvo {
namespace {

using kestrin::test::Canvas;

// Draws through the graphics ports and checks the result by single pixels, by the bounds of the
// ink, or against a second canvas drawn with direct GDI calls. A port's origin relates local to
// device coordinates, while its clip stays fixed to the device. Tools named in a drawing call
// remain selected for later calls. The pixel checks rely on a canvas starting out white and on the
// ink's right edge being exclusive, and 0 when nothing was drawn.
const CColor kBlue(0, 0, 255);
const CColor kRed(255, 0, 0);

// Pixels equal on two canvases of one size.
int Differences(const Canvas& a, const Canvas& b) {
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) n += a.At(x, y) != b.At(x, y);
  return n;
}

TEST(SystemPortTest, LineEnds) {
  const CDrawTool thin(CColor(CColor::kBlack), 1, 1, 0);
  {
    // A zero-length line stamps a pen-sized rectangle centred on the point.
    Canvas c(20, 20);
    c.image.DrawLine(10, 10, 10, 10, CDrawTool(kBlue, 4, 3, 0));
    // The 4 x 3 pen starts half its size before the point, with the half cut to a whole number: 10
    // - 2 = 8 across and 10 - 1 = 9 down.
    const RECT ink = c.Ink();
    EXPECT_EQ(ink.left, 8);
    EXPECT_EQ(ink.top, 9);
    EXPECT_EQ(ink.right, 12);
    EXPECT_EQ(ink.bottom, 12);
  }
  {
    // A thin line includes its end point.
    Canvas c(20, 20);
    c.image.DrawLine(0, 0, 10, 0, thin);
    const RECT ink = c.Ink();
    // GDI leaves out the end point of a line, so the port has to draw one pixel further. The pen
    // position must not show this: it stays at the requested (10, 0), not at the extended end.
    EXPECT_EQ(ink.right, 11);
    EXPECT_EQ(ink.bottom, 1);
    EXPECT_EQ(c.image.GetPenPosition(), (CPointL{10, 0}));
  }
  {
    // (0, 0) to (10, 5) is drawn as the cosmetic line to (11, 6).
    Canvas c(20, 20), expected(20, 20);
    c.image.DrawLine(0, 0, 10, 5, thin);
    // No tool is selected on this canvas, so the reference counts on the context's initial pen
    // matching `thin`: black and one pixel wide.
    HDC dc = expected.image.GetSystemContext();
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 11, 6);
    EXPECT_EQ(Differences(c, expected), 0);
  }
}

TEST(SystemPortTest, RectanglesFillOrPaintByTransferMode) {
  Canvas c(10, 10);
  const CFillTool red(kRed, 0);
  c.image.FillRect(CRectL(2, 2, 6, 6), red);
  EXPECT_EQ(c.At(2, 2), 0xFF0000u);
  EXPECT_EQ(c.At(5, 5), 0xFF0000u);
  EXPECT_EQ(c.At(6, 6), 0xFFFFFFu);
  // Mode 6 (xor) paints a region with the mix mode.
  c.image.FillRect(CRectL(4, 4, 8, 8), CFillTool(CColor(0, 255, 255), 6));
  EXPECT_EQ(c.At(4, 4), 0xFFFFFFu);  // red xor cyan
  EXPECT_EQ(c.At(7, 7), 0xFF0000u);  // white xor cyan
  // The named tool stays the current one.
  EXPECT_EQ(c.image.GetFill().GetMode(), 6);
  // Without a tool argument the call uses the current fill, still the cyan one in xor mode, which
  // turns the white pixel red.
  c.image.FillRect(CRectL(0, 0, 1, 1));
  EXPECT_EQ(c.At(0, 0), 0xFF0000u);
  // Framing with a wide line leaves the inside alone.
  Canvas framed(12, 12);
  framed.image.FrameRect(CRectL(0, 0, 12, 12), CDrawTool(kBlue, 3, -1, 0));
  // A frame 3 wide takes pixels 0 to 2 from the edge, so (3, 3) is the first one inside it.
  EXPECT_EQ(framed.At(2, 2), 0x0000FFu);
  EXPECT_EQ(framed.At(3, 3), 0xFFFFFFu);
  // Inverting twice restores.
  c.image.InvertRect(CRectL(0, 0, 10, 10));
  EXPECT_EQ(c.At(9, 9), 0x000000u);
  c.image.InvertRect(CRectL(0, 0, 10, 10));
  EXPECT_EQ(c.At(9, 9), 0xFFFFFFu);
}

TEST(SystemPortTest, OvalsAndRoundRectsPassTheirRectanglesAsSpecified) {
  const CFillTool fill(kRed, 0);
  const CDrawTool thin(kBlue, 1, 1, 0);
  const CRectL r(3, 4, 23, 18);
  struct Case {
    const char* name;
    std::function<void(CSystemPort&)> port;
    // Makes the GDI call expected to give the same pixels as `port`. It gets a port as well, to
    // select the same tools, so that a difference can come only from the rectangle or corner
    // arguments.
    std::function<void(HDC, CSystemPort&)> gdi;
  } cases[] = {
      {"oval, fill only", [&](CSystemPort& p) { p.FillOval(r, fill); },
       [&](HDC dc, CSystemPort& p) {
         p.SelectFill(fill);
         // Without an outline the expected box is one pixel larger at the left and top: (2, 3, 23,
         // 18) for (3, 4, 23, 18). With the thin line of the next case it is passed unchanged.
         Ellipse(dc, r.left - 1, r.top - 1, r.right, r.bottom);
       }},
      {"oval, thin line", [&](CSystemPort& p) { p.PaintOval(r, fill, thin); },
       [&](HDC dc, CSystemPort& p) {
         p.SelectFillAndLine(fill, thin);
         Ellipse(dc, r.left, r.top, r.right, r.bottom);
       }},
      {"corners (0, -1)", [&](CSystemPort& p) { p.FillRoundRect(r, fill, 0, -1); },
       [&](HDC dc, CSystemPort& p) {
         p.SelectFill(fill);
         RoundRect(dc, r.left, r.top, r.right, r.bottom, 0, 0);
       }},
      {"corners (8, -1)", [&](CSystemPort& p) { p.FillRoundRect(r, fill, 8, -1); },
       [&](HDC dc, CSystemPort& p) {
         p.SelectFill(fill);
         // A corner height of -1 follows the width, and a width of 8 reaches GDI as 7. The width
         // of 0 in the case before stays 0 and does not turn negative.
         RoundRect(dc, r.left, r.top, r.right, r.bottom, 7, 7);
       }},
  };
  for (const Case& test : cases) {
    Canvas a(30, 24), b(30, 24);
    test.port(a.image);
    test.gdi(b.image.GetSystemContext(), b.image);
    EXPECT_EQ(Differences(a, b), 0) << test.name;
    // Two blank canvases would also be equal, so the shape must have left some ink.
    EXPECT_NE(a.Ink().right, 0) << test.name;
  }
}

TEST(SystemPortTest, ClipStaysInDeviceCoordinatesWhenTheOriginMoves) {
  Canvas c(40, 30);
  CRegion clip;
  c.image.GetClip(clip);
  EXPECT_EQ(clip.GetBounds(), CRectL(0, 0, 40, 30));
  // Set while the origin is (0, 0), so the clip is device (5, 5, 15, 15). Local is device plus
  // origin; after the move to (10, 20) the same clip reads (15, 25, 25, 35).
  c.image.SetClip(CRegion(CRectL(5, 5, 15, 15)));
  c.image.SetOrigin(CPointL{10, 20});
  c.image.GetClip(clip);
  EXPECT_EQ(clip.GetBounds(), CRectL(15, 25, 25, 35));
  POINT brush;
  GetBrushOrgEx(c.image.GetSystemContext(), &brush);
  // Local (0, 0) now lies at device (-10, -20). The brush origin follows it modulo the 8-pixel
  // pattern, here to 6 and 4, so patterns keep their place relative to local coordinates.
  EXPECT_EQ(brush.x, (-10) & 7);
  EXPECT_EQ(brush.y, (-20) & 7);
  // Local (15, 25) is device (5, 5).
  c.image.FillRect(CRectL(0, 0, 100, 100), CFillTool(kRed, 0));
  EXPECT_EQ(c.At(5, 5), 0xFF0000u);
  // The fill covers far more than the canvas, so the clip alone decides these pixels: 4 is just
  // before its left edge, and 15 is its exclusive right edge.
  EXPECT_EQ(c.At(4, 5), 0xFFFFFFu);
  EXPECT_EQ(c.At(15, 5), 0xFFFFFFu);
}

TEST(SystemPortTest, PortStatesRestoreOnEveryPath) {
  Canvas c(40, 30);
  c.image.SetClip(CRegion(CRectL(0, 0, 20, 20)));
  try {
    // The state must be taken before the changes below. Its destructor puts origin and clip back
    // during unwinding, before the handler runs.
    CPortState state(c.image);
    c.image.SetOrigin(CPointL{7, 8});
    c.image.SetClip(CRegion(CRectL(9, 9, 10, 10)));
    throw std::runtime_error("drawing failed");
  } catch (const std::runtime_error&) {
  }
  CPointL origin;
  CRegion clip;
  c.image.GetState(origin, clip);
  EXPECT_EQ(origin, (CPointL{0, 0}));
  // The clip is reported in local coordinates, so this value comes out right only if the origin
  // has been restored too.
  EXPECT_EQ(clip.GetBounds(), CRectL(0, 0, 20, 20));
}

TEST(SystemPortTest, DesktopPortsCountFromTheirRectangle) {
  // The rectangle lies left of the screen's zero point, so local and screen coordinates differ
  // from the start and a sign error cannot hide.
  CDesktopPort port(CRectL(-1280, 0, 0, 1024));
  CPointL position;
  port.GetScreenPosition(position);
  EXPECT_EQ(position, (CPointL{-1280, 0}));
  EXPECT_EQ(port.GetLocalOrigin(), (CPointL{0, 0}));
  EXPECT_EQ(port.LocalToScreen(CPointL{0, 0}), (CPointL{-1280, 0}));
  port.SetOrigin(CPointL{5, 5});
  EXPECT_EQ(port.GetLocalOrigin(), (CPointL{5, 5}));
  // The offset is the screen position minus the origin: -1280 - 5 and 0 - 5. Adding it to a local
  // point gives the screen point.
  EXPECT_EQ(port.GetScreenOffset(), (CPointL{-1285, -5}));
  CRectL bounds;
  port.GetPortBounds(bounds);
  // The bounds keep their size of 1280 x 1024 and start at the origin, hence 1285 and 1029.
  EXPECT_EQ(bounds, CRectL(5, 5, 1285, 1029));
}

TEST(SystemPortTest, DesktopDrawingStaysInsideTheWorkAreas) {
  CDesktopPort port;
  CRegion clip;
  port.GetClip(clip);
  HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  // GetMonitorInfoW fails unless the size is filled in first.
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoW(primary, &info));
  const CRectL work(info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom);
  const CPointL offset = port.GetScreenOffset();
  // The clip is in local coordinates, so the offset is taken off the monitor's screen coordinates
  // before they are compared.
  EXPECT_TRUE(clip.Contains(CPointL{work.left - offset.x, work.top - offset.y}));
  // A strip below the work area exists only when something such as a taskbar occupies the bottom
  // edge; without one there is nothing to check. The bottom is exclusive, so that row is the first
  // one outside.
  if (info.rcWork.bottom < info.rcMonitor.bottom) {
    EXPECT_FALSE(clip.Contains(CPointL{work.left - offset.x, work.bottom - offset.y}));
  }
}

// A window port over a test window's DC.
class TestWindowPort : public CWindowPort {
 public:
  // The context is held from construction to destruction, so the port must be gone before its
  // window is destroyed. The test puts it in a block of its own for this.
  explicit TestWindowPort(HWND window) : fWindow(window), fDc(GetDC(window)) {}
  ~TestWindowPort() override { ReleaseDC(fWindow, fDc); }
  HDC DoGetSystemContext() const override { return fDc; }
  HWND GetWindowHandle() const override { return fWindow; }

 private:
  HWND fWindow;
  HDC fDc;
};

TEST(SystemPortTest, WindowPortsReportTheirClientArea) {
  KestrinHeadlessReset();
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"KestrinWindowPortTest";
  RegisterClassW(&wc);
  // A popup without a border has a client area equal to the whole window, so the port reports 40 x
  // 30 at screen position (100, 100).
  HWND window = CreateWindowExW(0, u"KestrinWindowPortTest", u"", WS_POPUP | WS_VISIBLE, 100, 100, 40, 30, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  {
    TestWindowPort port(window);
    CRectL frame;
    port.GetPortFrame(frame);
    EXPECT_EQ(frame, CRectL(0, 0, 40, 30));
    EXPECT_EQ(port.GetScreenOrigin(), (CPointL{100, 100}));
    CRegion shape;
    port.GetWindowRegion(shape);
    EXPECT_TRUE(shape == CRegion(CRectL(0, 0, 40, 30)));
    // The system owns the region after a successful call, so it is not deleted here. It reaches to
    // x = 60, and the port must report it cut to the window: (10, 0, 40, 20).
    SetWindowRgn(window, CreateRectRgn(10, 0, 60, 20), FALSE);
    port.GetWindowRegion(shape);
    EXPECT_TRUE(shape == CRegion(CRectL(10, 0, 40, 20)));
    // Local (-3, -4) becomes the top left device pixel, so filling that single pixel must show up
    // as the first one of the copied surface.
    port.SetOrigin(CPointL{-3, -4});
    port.FillRect(CRectL(-3, -4, -2, -3), CFillTool(kRed, 0));
    std::uint32_t pixels[40 * 30];
    ASSERT_TRUE(KestrinCopyWindowSurface(window, pixels, 40, 30, 40 * 4));
    // The mask drops the top byte, which is not part of the colour.
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0xFF0000u);
  }
  DestroyWindow(window);
  KestrinHeadlessReset();
}

// ------------------------------------------------------------------- text

CFont MonoFont() { return CFont("Courier New", 14, 0, 0); }

TEST(SystemPortTextTest, TruncationKeepsWhatFits) {
  Canvas c(10, 10);
  const CFont mono = MonoFont();
  const std::int32_t w = c.image.GetTextWidth("M", mono, 0);
  ASSERT_GT(w, 0);
  // The limits below are multiples of one character's width, which works only if widths add up
  // exactly.
  ASSERT_EQ(c.image.GetTextWidth("MMMM", mono, 0), 4 * w);
  // Trimming leaves 2 pixels of the limit unused. With 8 * w + 2 there is room for 8 characters;
  // the ellipsis takes 3 and 5 of the text remain, the odd one going to the front in the middle
  // mode. At 3 * w + 2 the ellipsis alone would fit, and the text becomes empty instead.
  const struct {
    const char* text;
    std::int32_t maxWidth;
    std::int32_t trim;
    const char* expected;
  } cases[] = {
      {"ABCDEFGHIJ", 8 * w + 2, kTrim_None, "ABCDEFGHIJ"},
      {"ABCDEFGHIJ", 10 * w + 2, kTrim_Middle, "ABCDEFGHIJ"},  // fits in maxWidth - 2
      {"ABCDEFGHIJ", 8 * w + 2, kTrim_Middle, "ABC...IJ"},     // keeps 5: three first, two last
      {"ABCDEFGHIJ", 8 * w + 2, 7, "ABC...IJ"},                // unknown modes trim the middle
      {"ABCDEFGHIJ", 8 * w + 2, kTrim_Start, "...FGHIJ"},
      {"ABCDEFGHIJ", 8 * w + 2, kTrim_End, "ABCDE..."},
      {"ABCDEFGHIJ", 4 * w + 2, kTrim_End, "A..."},
      {"ABCDEFGHIJ", 3 * w + 2, kTrim_End, ""},  // not one character and the ellipsis
      {"ABCDEFGHIJ", -5, kTrim_End, ""},
  };
  for (const auto& t : cases) {
    CString text(t.text);
    c.image.TruncateText(text, mono, t.maxWidth, t.trim, 0);
    // An emptied string may give a null pointer, from which a std::string must not be built.
    EXPECT_EQ(std::string(text.GetUTF8() ? text.GetUTF8() : ""), t.expected) << t.maxWidth << " " << t.trim;
  }
}

TEST(SystemPortTextTest, VerticalReferencesPlaceTheBaseline) {
  const CFont font("Tahoma", 20, 0, 0);
  CFontInfo info;
  {
    Canvas c(80, 80);
    c.image.GetFontInfo(font, info);
    ASSERT_GT(info.ascent, 0);
    // 'H' sits on the baseline: its last ink row is the row above it.
    c.image.DrawTextAt("H", CPointL{10, 50}, font, kAlign_Left, 3, 0);
    const RECT ink = c.Ink();
    EXPECT_EQ(ink.bottom, 50);
    EXPECT_GE(ink.left, 10);
  }
  {
    Canvas c(80, 80);
    c.image.DrawTextAt("H", CPointL{10, 10}, font, kAlign_Left, 0, 0);
    const RECT ink = c.Ink();
    // Vertical reference 0 makes y the top of the line, external leading included. The baseline is
    // thus y plus leading plus ascent, whereas reference 3 puts it on y itself.
    EXPECT_EQ(ink.bottom, 10 + info.ascent + info.externalLeading);
    EXPECT_GE(ink.top, 10);
  }
  {
    // Right alignment ends the text at x.
    Canvas c(80, 80);
    c.image.DrawTextAt("H", CPointL{60, 50}, font, kAlign_Right, 3, 0);
    EXPECT_LE(c.Ink().right, 60);
    // A letter has some blank space at its side, so its ink may stop short of x. The lower limit
    // still rules out text that starts at x or is centred on it.
    EXPECT_GT(c.Ink().right, 50);
  }
}

TEST(SystemPortTextTest, TextInARectangleIsClippedToIt) {
  const CFont font("Tahoma", 20, 0, 0);
  Canvas c(120, 60);
  const CRectL box(10, 10, 50, 40);
  c.image.DrawTextInRect("WWWWWWWWWW", box, font, kAlign_Left, kAlign_Bottom, 0);
  const RECT ink = c.Ink();
  EXPECT_GE(ink.left, box.left);
  EXPECT_LE(ink.right, box.right);  // cut at the rectangle
  // Ink close to the edge shows that the text really ran into the clip and was not merely short.
  // The 2 pixels allow for a gap between letters at that point.
  EXPECT_GE(ink.right, box.right - 2);
  EXPECT_LE(ink.bottom, box.bottom);
  EXPECT_GE(ink.top, box.top);
  // The port's clip is back.
  CRegion clip;
  c.image.GetClip(clip);
  EXPECT_EQ(clip.GetBounds(), CRectL(0, 0, 120, 60));
  // Nothing for an empty rectangle.
  Canvas empty(20, 20);
  empty.image.DrawTextInRect("W", CRectL(5, 5, 5, 15), font, kAlign_Left, kAlign_Top, 0);
  EXPECT_EQ(empty.Ink().right, 0);
}

TEST(SystemPortTextTest, AmpersandsAreLiteralWithoutTheMnemonicFlag) {
  Canvas c(10, 10);
  const CFont font("Tahoma", 14, 0, 0);
  const std::int32_t literal = c.image.GetTextWidth("&File", font, 0);
  const std::int32_t mnemonic = c.image.GetTextWidth("&File", font, kText_Mnemonic);
  // With the flag the ampersand only marks the next letter and takes up no width.
  EXPECT_EQ(mnemonic, c.image.GetTextWidth("File", font, 0));
  EXPECT_GT(literal, mnemonic);
  CPointL size;
  c.image.GetTextSize(size, "one two three four", font, 40, kText_Wrap);
  CPointL line;
  c.image.GetTextSize(line, "one", font, 0, 0);
  // Where the lines break depends on the font's widths, so the height has a lower limit of three
  // lines, not an exact value.
  EXPECT_GE(size.y, 3 * line.y);
  EXPECT_LE(size.x, 40);
}

TEST(SystemPortTextTest, ColourFlagsPickTheTextColour) {
  const CFont font("Tahoma", 20, kStyle_Bold, 0);
  // Fill and line have different colours, so the result tells which one a flag picked. The
  // disabled flag wins over the fill colour, and no flag gives black. The system grey has red and
  // blue in the opposite order and must be converted before it is compared.
  const struct {
    std::uint32_t flags;
    std::uint32_t colour;
  } cases[] = {
      {kText_FillColor, 0xFF0000u},
      {kText_LineColor, 0x0000FFu},
      {kText_Disabled | kText_FillColor, CColor::FromColorRef(GetSysColor(COLOR_GRAYTEXT)).GetWord() & 0xFFFFFF},
      {0, 0x000000u},
  };
  for (const auto& t : cases) {
    Canvas c(60, 40);
    c.image.SelectFill(CFillTool(kRed, 0));
    c.image.SelectLine(CDrawTool(kBlue, 1, 1, 0));
    c.image.DrawTextAt("I", CPointL{10, 30}, font, kAlign_Left, 3, t.flags);
    const RECT ink = c.Ink();
    ASSERT_GT(ink.right, 0);
    // The middle of the ink lies within the bold stem, away from edges that smoothing may have
    // blended.
    EXPECT_EQ(c.At((ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2), t.colour) << t.flags;
  }
}

// ----------------------------------------------------------------- images

TEST(SystemPortImageTest, BitmapsStretchWithTheModeOfTheirScale) {
  Canvas c(40, 40);
  HBITMAP bits = CreateCompatibleBitmap(c.image.GetSystemContext(), 8, 8);
  CBitmap bitmap(bits);
  c.image.DrawBitmap(bitmap, CRectL(0, 0, 4, 4));
  // Shrinking 8 x 8 to 4 x 4 selects the averaging mode; drawing at full size goes back to the
  // plain one, so the mode is chosen anew for these calls.
  EXPECT_EQ(GetStretchBltMode(c.image.GetSystemContext()), HALFTONE);
  c.image.DrawBitmap(bitmap, CRectL(0, 0, 8, 8));
  EXPECT_EQ(GetStretchBltMode(c.image.GetSystemContext()), BLACKONWHITE);
  // The two fractions anchor the middle of the bitmap at (20, 20), so its 8 pixels run from 16 to
  // 23. The checks on both sides of these borders rely on the unpainted bitmap being black.
  c.image.DrawBitmap(bitmap, CPointL{20, 20}, 0.5, 0.5, nullptr);
  EXPECT_EQ(c.At(16, 16), 0x000000u);
  EXPECT_EQ(c.At(15, 16), 0xFFFFFFu);
  EXPECT_EQ(c.At(23, 23), 0x000000u);
  EXPECT_EQ(c.At(24, 23), 0xFFFFFFu);
}

TEST(SystemPortImageTest, PixmapsOfOtherPlaneCountsDrawNothing) {
  Canvas c(10, 10);
  // Five planes match no layout the port can draw, so the call leaves the canvas untouched.
  CMemoryPixmap five(8, 4, 4, 5, 4, 0);
  c.image.DrawPixmap(five, CRectL(0, 0, 4, 4), CRectL(0, 0, 4, 4));
  EXPECT_EQ(c.Ink().right, 0);
  CMemoryPixmap grey(8, 4, 4, 1, 4, 0);
  std::memset(grey.GetBaseAddress(), 0, std::size_t(grey.GetRowBytes()) * 4);
  // The last rectangle is the destination. This one has no width, so nothing is drawn; the next
  // puts the black pixels at 2 to 5.
  c.image.DrawPixmap(grey, CRectL(0, 0, 4, 4), CRectL(0, 0, 0, 4));
  EXPECT_EQ(c.Ink().right, 0);
  c.image.DrawPixmap(grey, CRectL(0, 0, 4, 4), CRectL(2, 2, 6, 6));
  EXPECT_EQ(c.Ink().left, 2);
  EXPECT_EQ(c.At(5, 5), 0x000000u);
}

TEST(SystemPortImageTest, ScrollingAnswersTheVacatedStripInLocalCoordinates) {
  Canvas c(40, 30);
  c.image.SetOrigin(CPointL{100, 50});
  CRegion update;
  c.image.Scroll(CRectL(100, 50, 140, 80), 0, 10, update);
  // Moving the content down by 10 vacates the top ten rows. In device coordinates they are 0..10;
  // the region is given with the origin added, as 50..60.
  EXPECT_EQ(update.GetBounds(), CRectL(100, 50, 140, 60));
}

}  // namespace
}  // namespace Tarvo
