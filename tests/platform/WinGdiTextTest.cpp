/*
 * Checks font creation, face substitution, text metrics and the placement of text by TextOutW,
 * ExtTextOutW and DrawTextW. Most tests build a LOGFONTW with Log, give it to a TextCanvas, and
 * compare what the DC reports through Metrics and Extent with the box Ink finds around the changed
 * pixels. Expected positions are mostly computed from those measurements rather than written as
 * pixel constants, so they follow the font in use. A canvas keeps its alignment, background mode,
 * origin and clip region from one step to the next, so the order of steps within a test matters.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/WinGdi.h"
#include "tests/platform/WinGdiTestSupport.h"

namespace win_gdi_text_test {

using kestrin::test::Canvas;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

// A negative height asks for the character height without internal leading, a positive one for the
// height of the whole cell.
LOGFONTW Log(LONG height, const std::u16string& face, LONG weight = FW_NORMAL, BYTE pitch = DEFAULT_PITCH) {
  LOGFONTW log{};
  log.lfHeight = height;
  log.lfWeight = weight;
  log.lfPitchAndFamily = pitch;
  // copy() writes no terminator. Stopping at 31 characters leaves the last element at the zero set
  // by the initialiser.
  face.copy(log.lfFaceName, std::min<std::size_t>(face.size(), LF_FACESIZE - 1));
  return log;
}

// A white canvas with a font selected, black text on a transparent background.
struct TextCanvas : Canvas {
  HFONT font;
  // The Canvas base is built first, so the DC and its bits exist by the time the font is selected.
  explicit TextCanvas(const LOGFONTW& log, int w = 200, int h = 80) : Canvas(w, h) {
    Clear(kWhite);
    font = CreateFontIndirectW(&log);
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
  }
  ~TextCanvas() {
    // The font must leave the DC before it is deleted. This runs ahead of the base destructor, so
    // the DC is still valid.
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
  }
  TEXTMETRICW Metrics() const {
    TEXTMETRICW tm{};
    EXPECT_TRUE(GetTextMetricsW(dc, &tm));
    return tm;
  }
  SIZE Extent(const std::u16string& text) const {
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size));
    return size;
  }
  // The box around every pixel that is no longer white; empty when none.
  RECT Ink() const {
    // Starts inside out, so the first painted pixel sets all four sides. A left side still at
    // INT_MAX means nothing was painted. Right and bottom are exclusive, hence the + 1 below.
    RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const POINT& p : Painted(kWhite)) {
      box.left = std::min(box.left, p.x);
      box.top = std::min(box.top, p.y);
      box.right = std::max(box.right, p.x + 1);
      box.bottom = std::max(box.bottom, p.y + 1);
    }
    return box.left == INT_MAX ? RECT{} : box;
  }
};

// Edges may coincide: a box counts as inside itself.
bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Returns the face that the DC really draws with, which may differ from the name in the LOGFONTW.
std::u16string FaceOf(HDC dc) {
  WCHAR name[LF_FACESIZE] = {};
  EXPECT_GT(GetTextFaceW(dc, LF_FACESIZE, name), 0);
  return name;
}

TEST(WinGdiText, FontRecordReadsBackAsGivenWithTheFaceKeptTo31Characters) {
  const std::u16string longFace(40, u'x');
  LOGFONTW log{-13, 5, 0, 0, FW_BOLD, 1, 1, 0, DEFAULT_CHARSET, 3, 2, CLEARTYPE_QUALITY, FF_ROMAN, {}};
  HFONT font = CreateFontW(log.lfHeight, log.lfWidth, 0, 0, log.lfWeight, 1, 1, 0, DEFAULT_CHARSET, 3, 2,
                           CLEARTYPE_QUALITY, FF_ROMAN, longFace.c_str());
  ASSERT_NE(font, nullptr);
  LOGFONTW back{};
  EXPECT_EQ(GetObjectW(font, sizeof back, &back), static_cast<int>(sizeof(LOGFONTW)));
  // Reading the name as a terminated string also shows that the 32nd element is zero.
  EXPECT_EQ(std::u16string(back.lfFaceName), std::u16string(31, u'x'));
  // The expected record gets its name only now, cut to 31 characters, so that memcmp can compare
  // every byte, including the terminator.
  longFace.copy(log.lfFaceName, 31);
  EXPECT_EQ(std::memcmp(&back, &log, sizeof log), 0);
  EXPECT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));

  // A record whose face fills all 32 characters is cut the same way.
  LOGFONTW full = log;
  // Leaves no terminator anywhere in the array, so the name's end has to come from the array's
  // size.
  std::fill(std::begin(full.lfFaceName), std::end(full.lfFaceName), u'y');
  HFONT second = CreateFontIndirectW(&full);
  GetObjectW(second, sizeof back, &back);
  EXPECT_EQ(std::u16string(back.lfFaceName), std::u16string(31, u'y'));
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_TRUE(DeleteObject(second));
  EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);

  // Stock fonts answer their records, and survive deletion.
  EXPECT_EQ(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof back, &back), static_cast<int>(sizeof(LOGFONTW)));
  EXPECT_EQ(std::u16string(back.lfFaceName), u"MS Shell Dlg");
  EXPECT_EQ(back.lfHeight, -11);
  // Deleting a stock object reports success but does nothing, as the read that follows shows.
  EXPECT_TRUE(DeleteObject(GetStockObject(SYSTEM_FONT)));
  EXPECT_EQ(GetObjectW(GetStockObject(SYSTEM_FONT), sizeof back, &back), static_cast<int>(sizeof(LOGFONTW)));
  EXPECT_EQ(back.lfWeight, FW_BOLD);
}

TEST(WinGdiText, DesktopFacesAreSubstituted) {
  struct Case {
    std::u16string face;
    BYTE pitch;
    std::u16string drawn;
  };
  // Known desktop names map to a fixed replacement. An empty or unknown name falls back on the
  // pitch and family: fixed pitch gives the mono face, FF_ROMAN the serif one, and otherwise the
  // sans face is used.
  const std::vector<Case> cases = {
      {u"Tahoma", DEFAULT_PITCH, u"DejaVu Sans"},
      {u"MS Shell Dlg", DEFAULT_PITCH, u"DejaVu Sans"},
      {u"Courier New", DEFAULT_PITCH, u"DejaVu Sans Mono"},
      {u"Times New Roman", DEFAULT_PITCH, u"DejaVu Serif"},
      {u"", FIXED_PITCH | FF_MODERN, u"DejaVu Sans Mono"},
      {u"", FF_ROMAN, u"DejaVu Serif"},
      {u"DejaVu Serif", DEFAULT_PITCH, u"DejaVu Serif"},
      {u"No Such Face Anywhere", DEFAULT_PITCH, u"DejaVu Sans"},
      {u"No Such Face Anywhere", FIXED_PITCH, u"DejaVu Sans Mono"},
  };
  for (const Case& c : cases) {
    TextCanvas canvas(Log(-12, c.face, FW_NORMAL, c.pitch));
    EXPECT_EQ(FaceOf(canvas.dc), c.drawn) << std::string(c.face.begin(), c.face.end());
  }
  // The stock fonts draw too.
  Canvas plain(10, 10);
  // No font was ever selected here, so this is the face of the DC's initial font.
  EXPECT_EQ(FaceOf(plain.dc), u"DejaVu Sans");
}

TEST(WinGdiText, MetricsFollowTheRequestedHeight) {
  for (LONG height : {-8, -11, -20, -64, 12, 16, 24, 0}) {
    TextCanvas canvas(Log(height, u"Tahoma"));
    const TEXTMETRICW tm = canvas.Metrics();
    SCOPED_TRACE(height);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    // For -20 the cell less its internal leading is 20 pixels, while for 16 the cell itself is 16.
    // Zero leaves the size to the implementation, so just the general relations are checked.
    if (height < 0) {
      EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -height);
    } else if (height > 0) {
      EXPECT_EQ(tm.tmHeight, height);
    }
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, TMPF_FIXED_PITCH);  // variable pitch
    // Extents add up and are as high as the cell.
    const SIZE ab = canvas.Extent(u"ab"), a = canvas.Extent(u"a"), b = canvas.Extent(u"b");
    // Holds only when advances are whole pixels and no kerning is applied between the pair.
    EXPECT_EQ(ab.cx, a.cx + b.cx);
    EXPECT_EQ(ab.cy, tm.tmHeight);
    EXPECT_EQ(canvas.Extent(u"").cx, 0);
  }
  TextCanvas mono(Log(-12, u"Courier New"));
  EXPECT_EQ(mono.Extent(u"iiii").cx, mono.Extent(u"WWWW").cx);
  // The flag works the opposite way to its name: a clear bit means fixed pitch.
  EXPECT_EQ(mono.Metrics().tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
  TextCanvas bold(Log(-12, u"Tahoma", FW_BOLD));
  TextCanvas normal(Log(-12, u"Tahoma"));
  EXPECT_GT(bold.Extent(u"Wide words").cx, normal.Extent(u"Wide words").cx);

  // Characters that fit, and each prefix's width.
  int fit = 0;
  INT dx[3] = {};
  SIZE size{};
  // The limit is exactly the width of "ab", so a prefix that just reaches it still fits. The
  // widths are cumulative and are filled in for all three characters, including the one that does
  // not fit.
  ASSERT_TRUE(GetTextExtentExPointW(normal.dc, u"abc", 3, normal.Extent(u"ab").cx, &fit, dx, &size));
  EXPECT_EQ(fit, 2);
  EXPECT_EQ(dx[1], normal.Extent(u"ab").cx);
  EXPECT_EQ(dx[2], size.cx);
}

TEST(WinGdiText, TextOutPlacesTheCellByAlignment) {
  TextCanvas canvas(Log(-16, u"Tahoma"));
  const TEXTMETRICW tm = canvas.Metrics();
  const SIZE cell = canvas.Extent(u"Hg");
  // The reference point sits in the middle of the 200 by 80 canvas, leaving room for the cell on
  // either side of it.
  const int x = 100, y = 40;
  struct Case {
    UINT align;
    RECT cellBox;
  };
  // Centring halves the width in integers, so an odd width puts the extra pixel on the right: 21
  // pixels around x = 100 run from 90 up to, but not including, 111.
  const std::vector<Case> cases = {
      {TA_LEFT | TA_TOP, {x, y, x + cell.cx, y + tm.tmHeight}},
      {TA_RIGHT | TA_TOP, {x - cell.cx, y, x, y + tm.tmHeight}},
      {TA_CENTER | TA_TOP, {x - cell.cx / 2, y, x - cell.cx / 2 + cell.cx, y + tm.tmHeight}},
      {TA_LEFT | TA_BASELINE, {x, y - tm.tmAscent, x + cell.cx, y + tm.tmDescent}},
      {TA_LEFT | TA_BOTTOM, {x, y - tm.tmHeight, x + cell.cx, y}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    canvas.Clear(kWhite);
    SetTextAlign(canvas.dc, c.align);
    // An opaque background paints exactly the cell.
    SetBkMode(canvas.dc, OPAQUE);
    // Blue differs from white, so Ink measures the background box and not just the glyphs.
    SetBkColor(canvas.dc, RGB(0, 0, 255));
    ASSERT_TRUE(TextOutW(canvas.dc, x, y, u"Hg", 2));
    const RECT ink = canvas.Ink();
    EXPECT_EQ(ink.left, c.cellBox.left);
    EXPECT_EQ(ink.top, c.cellBox.top);
    EXPECT_EQ(ink.right, c.cellBox.right);
    EXPECT_EQ(ink.bottom, c.cellBox.bottom);
    // A transparent background leaves only glyph ink, inside the cell.
    canvas.Clear(kWhite);
    SetBkMode(canvas.dc, TRANSPARENT);
    TextOutW(canvas.dc, x, y, u"Hg", 2);
    const RECT glyphs = canvas.Ink();
    EXPECT_TRUE(Inside(glyphs, c.cellBox));
    EXPECT_GT(glyphs.right - glyphs.left, 0);
    // Every changed pixel is pure black, so the glyphs have no grey, smoothed edges.
    for (const POINT& p : canvas.Painted(kWhite)) EXPECT_EQ(canvas.At(p.x, p.y), 0u);
  }
  // The baseline: "H" stands on the row above it.
  canvas.Clear(kWhite);
  SetTextAlign(canvas.dc, TA_BASELINE);
  TextOutW(canvas.dc, x, y, u"H", 1);
  // Ink's bottom is exclusive, so y here means that the lowest painted row is y - 1.
  EXPECT_EQ(canvas.Ink().bottom, y);
  // Window origin moves text like everything else.
  canvas.Clear(kWhite);
  // Logical x = 100 now lands on pixel 50, so the letter ends left of 100 while its baseline stays
  // where it was.
  SetWindowOrgEx(canvas.dc, 50, 0, nullptr);
  TextOutW(canvas.dc, x, y, u"H", 1);
  EXPECT_EQ(canvas.Ink().bottom, y);
  EXPECT_LT(canvas.Ink().right, x);
  SetWindowOrgEx(canvas.dc, 0, 0, nullptr);
  // TA_UPDATECP draws at the current position and moves it past the text.
  SetTextAlign(canvas.dc, TA_UPDATECP);
  MoveToEx(canvas.dc, 10, 10, nullptr);
  // The coordinates passed here are ignored in favour of the current position (10, 10), which then
  // moves right by the width of the text and keeps its y.
  TextOutW(canvas.dc, 0, 0, u"Hg", 2);
  POINT position{};
  GetCurrentPositionEx(canvas.dc, &position);
  EXPECT_EQ(position.x, 10 + cell.cx);
  EXPECT_EQ(position.y, 10);
  EXPECT_EQ(GetTextAlign(canvas.dc), static_cast<UINT>(TA_UPDATECP));
}

TEST(WinGdiText, ExtTextOutFillsClipsAndSpaces) {
  TextCanvas canvas(Log(-20, u"Tahoma"));
  // ETO_OPAQUE fills the rectangle in the background colour, whatever the mode.
  SetBkColor(canvas.dc, RGB(0, 255, 0));
  const RECT box{20, 20, 60, 30};
  // The text starts at y = 10, above the rectangle, so ETO_CLIPPED is what keeps its upper part
  // off the canvas. The background mode is still TRANSPARENT from the constructor.
  ASSERT_TRUE(ExtTextOutW(canvas.dc, 20, 10, ETO_OPAQUE | ETO_CLIPPED, &box, u"WWWW", 4, nullptr));
  const RECT ink = canvas.Ink();
  EXPECT_TRUE(Inside(ink, box));
  // The last pixel within the exclusive right and bottom edges, which shows that the fill reaches
  // the corner.
  EXPECT_EQ(canvas.At(59, 29), 0x00FF00u);
  // Given advances place each character.
  canvas.Clear(kWhite);
  const INT dx[2] = {30, 30};
  ExtTextOutW(canvas.dc, 10, 10, 0, nullptr, u"II", 2, dx);
  // Scans row 20, which crosses the stems of both letters. A run begins at a black pixel whose
  // left neighbour is not black, and the second must begin exactly 30 pixels after the first,
  // whatever the font's own advance is.
  int runs = 0;
  for (int xx = 0; xx < canvas.width; ++xx)
    if (canvas.At(xx, 20) == 0 && (xx == 0 || canvas.At(xx - 1, 20) != 0)) {
      EXPECT_EQ(xx - canvas.Ink().left, runs * 30);
      ++runs;
    }
  EXPECT_EQ(runs, 2);
  // Clip regions hold for text too.
  canvas.Clear(kWhite);
  // The text starts at x = 10, so at most columns 10 to 14 can show.
  IntersectClipRect(canvas.dc, 0, 0, 15, 80);
  TextOutW(canvas.dc, 10, 10, u"WWW", 3);
  EXPECT_LE(canvas.Ink().right, 15);
  EXPECT_FALSE(ExtTextOutW(canvas.dc, 0, 0, 0, nullptr, nullptr, 3, nullptr));
  EXPECT_FALSE(TextOutW(nullptr, 0, 0, u"x", 1));
}

// A width of 0 gives no limit to wrap or cut at, so the measuring call is left to find the width.
struct DrawCase {
  std::u16string text;
  UINT format;
  int width;
};

TEST(WinGdiText, CalcRectBoundsTheInkDrawTextDraws) {
  const std::vector<DrawCase> cases = {
      {u"Single line", DT_SINGLELINE, 0},
      {u"&File && more", DT_SINGLELINE, 0},
      {u"The quick brown fox jumps over the lazy dog", DT_WORDBREAK, 70},
      {u"Unbreakableword", DT_WORDBREAK, 30},
      {u"First\nsecond line\r\nthird", 0, 0},
      {u"Centred and wrapped text", DT_WORDBREAK | DT_CENTER, 60},
      {u"Right aligned", DT_RIGHT | DT_SINGLELINE, 0},
      {u"Cut off at the end of the line", DT_SINGLELINE | DT_END_ELLIPSIS, 80},
      {u"C:\\Program data\\folder\\file.lcp", DT_SINGLELINE | DT_PATH_ELLIPSIS, 120},
      {u"tab\tstop", DT_EXPANDTABS, 0},
      {u"j", DT_SINGLELINE, 0},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    TextCanvas canvas(Log(-13, u"Tahoma"), 240, 160);
    // The rectangle starts without height. DT_CALCRECT fills in the size and leaves the canvas
    // alone.
    RECT calc{10, 10, 10 + c.width, 10};
    const int height = DrawTextW(canvas.dc, c.text.c_str(), -1, &calc, c.format | DT_CALCRECT);
    EXPECT_EQ(height, calc.bottom - calc.top);
    EXPECT_GT(height, 0);
    if (c.width > 0) {
      // The measured box may shrink but not grow past the given width, even for a single word that
      // is too long for the line.
      EXPECT_LE(calc.right - calc.left, c.width);
    }
    EXPECT_EQ(canvas.Painted(kWhite).size(), 0u);  // measuring draws nothing
    // Draws into a copy, so the measured box stays available for the comparison below.
    RECT draw = calc;
    // DT_NOCLIP matters: with clipping on, ink outside the measured box would be cut away and the
    // containment check could not fail.
    EXPECT_EQ(DrawTextW(canvas.dc, c.text.c_str(), -1, &draw, c.format | DT_NOCLIP), height);
    const RECT ink = canvas.Ink();
    EXPECT_GT(ink.right - ink.left, 0);
    EXPECT_TRUE(Inside(ink, calc)) << ink.left << "," << ink.top << "," << ink.right << "," << ink.bottom << " in "
                                   << calc.left << "," << calc.top << "," << calc.right << "," << calc.bottom;
  }
}

TEST(WinGdiText, DrawTextLaysOutLinesPrefixesAndEllipses) {
  TextCanvas canvas(Log(-13, u"Tahoma"), 240, 160);
  const TEXTMETRICW tm = canvas.Metrics();
  // Measures from the origin with an explicit length and draws nothing, so the canvas is still
  // white for the underline check further down.
  auto measure = [&](const std::u16string& text, UINT format, int width = 0) {
    RECT r{0, 0, width, 0};
    DrawTextW(canvas.dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
    return SIZE{r.right - r.left, r.bottom - r.top};
  };
  // Prefixes are not measured; "&&" is one '&'; DT_NOPREFIX keeps them.
  EXPECT_EQ(measure(u"&File", DT_SINGLELINE).cx, canvas.Extent(u"File").cx);
  EXPECT_EQ(measure(u"A&&B", DT_SINGLELINE).cx, canvas.Extent(u"A&B").cx);
  EXPECT_EQ(measure(u"&File", DT_SINGLELINE | DT_NOPREFIX).cx, canvas.Extent(u"&File").cx);
  // Wrapping at spaces: two words fit a line, the third goes below.
  const int twoWords = canvas.Extent(u"aaa bbb").cx;
  EXPECT_EQ(measure(u"aaa bbb ccc", DT_WORDBREAK, twoWords + 2).cy, 2 * tm.tmHeight);
  // The width equals that of the two words alone, so the space at the line break is not counted.
  EXPECT_EQ(measure(u"aaa bbb ccc", DT_WORDBREAK, twoWords + 2).cx, twoWords);
  EXPECT_EQ(measure(u"aaa bbb ccc", DT_WORDBREAK, 1000).cy, tm.tmHeight);
  // "\n", "\r\n" and a lone "\r" each end one line, which makes four lines in all.
  EXPECT_EQ(measure(u"a\nb\r\nc\rd", 0).cy, 4 * tm.tmHeight);
  // With DT_SINGLELINE a line feed does not start a new line.
  EXPECT_EQ(measure(u"a\nb", DT_SINGLELINE).cy, tm.tmHeight);
  // An ellipsis replaces what does not fit.
  const SIZE cut = measure(u"Cut off at the end", DT_SINGLELINE | DT_END_ELLIPSIS, 60);
  EXPECT_LE(cut.cx, 60);
  EXPECT_GE(cut.cx, canvas.Extent(u"...").cx);
  const SIZE path = measure(u"C:\\one\\two\\three\\file.lcp", DT_SINGLELINE | DT_PATH_ELLIPSIS, 110);
  EXPECT_LE(path.cx, 110);
  // The lower bound shows that shortening happens in the middle of the path and the file name is
  // kept whole.
  EXPECT_GE(path.cx, canvas.Extent(u"...\\file.lcp").cx);

  // The prefixed character is underlined unless hidden: the difference is
  // one row under 'F' as wide as it.
  RECT rect{10, 10, 200, 40};
  DrawTextW(canvas.dc, u"&File", -1, &rect, DT_SINGLELINE);
  // Keeps the version with the underline. The second drawing has the same glyphs in the same
  // place, so the pixels that differ are the underline alone.
  const std::vector<std::uint32_t> shown = canvas.Pixels();
  canvas.Clear(kWhite);
  DrawTextW(canvas.dc, u"&File", -1, &rect, DT_SINGLELINE | DT_HIDEPREFIX);
  std::vector<POINT> underline;
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x)
      if (shown[static_cast<std::size_t>(y * canvas.width + x)] != canvas.At(x, y)) underline.push_back(POINT{x, y});
  ASSERT_FALSE(underline.empty());
  // The pixels were collected row by row, so equal y at both ends means that they all share one
  // row. With the count below equal to the width of 'F', the line covers the letter exactly.
  EXPECT_EQ(underline.front().y, underline.back().y);
  // The underline is no higher than row 10 + tmAscent, the first row below the baseline.
  EXPECT_GT(underline.front().y, 10 + tm.tmAscent - 1);
  EXPECT_EQ(underline.front().x, 10);
  EXPECT_EQ(static_cast<int>(underline.size()), canvas.Extent(u"F").cx);

  // Vertical placement of a single line and the answer it gives.
  struct Placement {
    UINT format;
    int top;
  };
  for (const Placement& p : std::vector<Placement>{
           {DT_TOP, 10}, {DT_VCENTER, 10 + (100 - tm.tmHeight) / 2}, {DT_BOTTOM, 110 - tm.tmHeight}}) {
    canvas.Clear(kWhite);
    // With an opaque background the ink begins at the top of the cell rather than at the top of a
    // glyph.
    SetBkMode(canvas.dc, OPAQUE);
    SetBkColor(canvas.dc, RGB(0, 0, 255));
    RECT box{10, 10, 200, 110};
    const int answer = DrawTextW(canvas.dc, u"Hg", -1, &box, DT_SINGLELINE | DT_RIGHT | p.format);
    EXPECT_EQ(canvas.Ink().top, p.top) << p.format;
    EXPECT_EQ(canvas.Ink().right, 200);
    EXPECT_EQ(answer, p.format == DT_TOP ? tm.tmHeight : p.top - 10 + tm.tmHeight);
  }
  // Back to glyph ink alone for the clipping checks that follow.
  SetBkMode(canvas.dc, TRANSPARENT);
  // Clipped to the rectangle unless DT_NOCLIP.
  canvas.Clear(kWhite);
  RECT narrow{10, 10, 20, 40};
  DrawTextW(canvas.dc, u"WWWW", -1, &narrow, DT_SINGLELINE);
  EXPECT_LE(canvas.Ink().right, 20);
  // Drawn without clearing first: the clipped text stayed within column 19, so ink beyond it can
  // only come from this call.
  DrawTextW(canvas.dc, u"WWWW", -1, &narrow, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(canvas.Ink().right, 20);
  // Bad arguments.
  EXPECT_EQ(DrawTextW(canvas.dc, u"x", 1, nullptr, 0), 0);
  EXPECT_EQ(DrawTextW(canvas.dc, nullptr, 1, &narrow, 0), 0);
  // A count of -1 means a terminated string, but other negative counts are refused.
  EXPECT_EQ(DrawTextW(canvas.dc, u"x", -2, &narrow, 0), 0);
}

}  // namespace

}  // namespace win_gdi_text_test
