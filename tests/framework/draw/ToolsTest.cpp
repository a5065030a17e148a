// Fill tools, line tools and fonts: shared records and copy-on-write, the
// GDI objects realised from a description, and selection into a port.
#include <gtest/gtest.h>

#include <string>

#include "framework/draw/CDrawTool.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CFont.h"
#include "tests/framework/draw/DrawTestSupport.h"

namespace Tarvo {
namespace tools_test {
namespace {

using kestrin::test::Canvas;

// Checks the drawing descriptions by the values they read back, by the GDI objects they hand out
// and by what ends up on a surface. Fills, lines and fonts share one scheme: a copy points at the
// same record until one side is changed and then splits off. The tests compare handles and share
// counts around such a change to see which side kept the old record. Painting and selection run on
// a small Canvas, whose pixels or device context are then read.
constexpr CPattern kChecker(0xAA55AA55u, 0xAA55AA55u);
const CColor kRed(255, 0, 0);

TEST(ColorTest, WordsAndComponents) {
  // A COLORREF keeps red in its lowest byte, while a colour word keeps it above green and blue, so
  // RGB(1, 2, 3), which is 0x00030201, becomes 0xFF010203.
  EXPECT_EQ(CColor::FromColorRef(RGB(1, 2, 3)).GetWord(), 0xFF010203u);
  // On the way back the high byte is 0x02, the mark PALETTERGB sets in Win32, so the result does
  // not equal the plain RGB value.
  EXPECT_EQ(CColor(1, 2, 3).ToColorRef(), 0x02030201u);
  // A system black is opaque; the literal black word is not.
  EXPECT_FALSE(CColor::FromColorRef(GetSysColor(COLOR_BTNTEXT)) == CColor(CColor::kBlack));
  CColor c(0x11223344u);
  // The setters keep the low eight bits instead of clamping: 0x1AB becomes 0xAB and -1 becomes
  // 0xFF. The top byte 0x11 stays as it was.
  c.SetRed(0x1AB);
  c.SetGreen(-1);
  c.SetBlue(0);
  EXPECT_EQ(c.GetWord(), 0x11ABFF00u);
}

TEST(FillToolTest, CopiesShareUntilOneChanges) {
  CFillTool a(kRed, 0);
  CFillTool b(a);
  EXPECT_TRUE(a.SharesRecordWith(b));
  EXPECT_EQ(a.GetShareCount(), 2u);
  // Read before a changes, so the later comparison shows that b still has the very same brush and
  // not an equal new one.
  const HBRUSH brush = b.GetBrush();
  a.SetForeColor(CColor(0, 0, 255));
  EXPECT_FALSE(a.SharesRecordWith(b));
  EXPECT_EQ(a.GetShareCount(), 1u);
  EXPECT_EQ(b.GetShareCount(), 1u);
  EXPECT_EQ(b.GetForeColor(), kRed);
  EXPECT_EQ(b.GetBrush(), brush);
  EXPECT_NE(a.GetBrush(), brush);
  // Equal descriptions compare equal whatever their GDI objects.
  EXPECT_TRUE(CFillTool(kRed, 0) == b);
  EXPECT_FALSE(a == b);
}

TEST(FillToolTest, SolidFillRealisesASolidBrushAndAGeometricPen) {
  const CFillTool fill(kRed, 0);
  LOGBRUSH brush{};
  ASSERT_EQ(GetObjectW(fill.GetBrush(), sizeof brush, &brush), int(sizeof brush));
  EXPECT_EQ(brush.lbStyle, UINT(BS_SOLID));
  EXPECT_EQ(brush.lbColor, kRed.ToColorRef());
  EXTLOGPEN pen{};
  ASSERT_GT(GetObjectW(fill.GetPen(), sizeof pen, &pen), 0);
  EXPECT_EQ(pen.elpPenStyle, 0x12106u);
  EXPECT_EQ(pen.elpWidth, 1u);
  EXPECT_FALSE(fill.IsMonoPattern());
  EXPECT_EQ(fill.GetRasterOperation(), R2_COPYPEN);
  EXPECT_EQ(fill.GetBackgroundMode(), OPAQUE);
}

TEST(FillToolTest, TransferModesMapToMixModes) {
  // Some modes share a mix mode: 1 and 7 give R2_MERGEPEN, 3 and 5 give R2_MERGENOTPEN. The values
  // 9 and -1 give R2_COPYPEN, just as mode 0 does.
  const struct {
    std::int32_t mode;
    std::int32_t rop;
  } cases[] = {{0, R2_COPYPEN},     {1, R2_MERGEPEN}, {2, R2_NOTXORPEN}, {3, R2_MERGENOTPEN}, {4, R2_NOTCOPYPEN},
               {5, R2_MERGENOTPEN}, {6, R2_XORPEN},   {7, R2_MERGEPEN},  {9, R2_COPYPEN},     {-1, R2_COPYPEN}};
  for (const auto& c : cases) {
    EXPECT_EQ(CFillTool(c.mode).GetRasterOperation(), c.rop) << c.mode;
    EXPECT_EQ(CDrawTool(1, 1, c.mode).GetRasterOperation(), c.rop) << c.mode;
  }
}

TEST(FillToolTest, CheckerPatternPaintsTheForegroundAtSetBits) {
  Canvas canvas(16, 8);
  const CFillTool fill(kChecker, kRed, CColor(0, 0, 255), 0);
  EXPECT_TRUE(fill.IsMonoPattern());
  canvas.image.FillRect(CRectL(0, 0, 16, 8), fill);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      // Row 0 is 0xAA: the leftmost pixel is set.
      const bool set = ((x + y) % 2) == 0;
      EXPECT_EQ(canvas.At(x, y), set ? 0xFF0000u : 0x0000FFu) << x << "," << y;
    }
}

TEST(FillToolTest, SetModeDropsTheBitmapAndReturnsToBlackOnWhite) {
  // CreateBitmap expects rows padded to 16 bits, so these four bytes are two rows: the upper one
  // set, the lower one clear.
  const std::uint8_t bits[4] = {0xFF, 0, 0, 0};
  CBitmap bitmap(CreateBitmap(2, 2, 1, 1, bits));
  CFillTool fill(bitmap, 0);
  ASSERT_NE(fill.GetBitmap().GetHandle(), nullptr);
  EXPECT_NE(fill.GetBitmap().GetHandle(), bitmap.GetHandle());  // a duplicate
  EXPECT_EQ(fill.GetPatternWidth(), 2);
  // The raw handle is kept because fill no longer gives it out after Set, and GetObjectType
  // returns 0 for a handle that has been deleted.
  const HBITMAP duplicate = fill.GetBitmap().GetHandle();
  // Moves the foreground off black, so the check below proves that Set resets it.
  fill.SetForeColor(kRed);
  fill.Set(3);
  EXPECT_EQ(fill.GetBitmap().GetHandle(), nullptr);
  EXPECT_EQ(GetObjectType(duplicate), 0u);  // deleted
  EXPECT_EQ(fill.GetForeColor(), CColor(CColor::kBlack));
  EXPECT_EQ(fill.GetBackColor(), CColor(CColor::kWhite));
  EXPECT_EQ(fill.GetPatternWidth(), 8);
}

TEST(FillToolTest, APlainFillWithAPatternedLineTakesTheLinesColours) {
  Canvas canvas(4, 4);
  const CFillTool plain(kRed, 0);
  const CDrawTool patterned(kChecker, CColor(1, 2, 3), CColor(4, 5, 6), 1, 1, 0);
  // GDI colours monochrome patterns from the context's one pair of text and background colours. A
  // solid fill has no use for the pair, so it goes to the line; when both are patterned, the fill
  // wins.
  HDC dc = plain.SelectWithLine(canvas.image, patterned);
  EXPECT_EQ(GetTextColor(dc), CColor(1, 2, 3).ToColorRef());
  EXPECT_EQ(GetBkColor(dc), CColor(4, 5, 6).ToColorRef());
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), patterned.GetPen());
  // A patterned fill keeps its own colours.
  const CFillTool checker(kChecker, kRed, CColor(0, 0, 255), 0);
  checker.SelectWithLine(canvas.image, patterned);
  EXPECT_EQ(GetTextColor(dc), kRed.ToColorRef());
}

TEST(DrawToolTest, PensFollowWidthAndPattern) {
  Canvas canvas(4, 4);
  const CDrawTool thin(1, -1, 0);
  // The height was given as -1, which makes it equal to the width.
  EXPECT_EQ(thin.GetHeight(), 1);
  EXPECT_TRUE(thin.IsThin());
  EXPECT_EQ(GetObjectType(thin.GetPen()), DWORD(OBJ_PEN));
  HDC dc = thin.Select(canvas.image);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(NULL_BRUSH));

  const CDrawTool wide(kRed, 3, -1, 0);
  EXPECT_FALSE(wide.IsThin());
  EXTLOGPEN pen{};
  ASSERT_GT(GetObjectW(wide.GetPen(), sizeof pen, &pen), 0);
  EXPECT_EQ(pen.elpPenStyle, 0x12106u);
  EXPECT_EQ(pen.elpWidth, 3u);
  wide.Select(canvas.image);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), wide.GetBrush());

  const CDrawTool checker(kChecker, 1, 1, 0);
  EXPECT_TRUE(checker.IsPatterned());
  // One pixel wide and high, yet not thin, because a thin line must also be without a pattern.
  EXPECT_FALSE(checker.IsThin());
  EXPECT_EQ(GetObjectType(checker.GetPen()), DWORD(OBJ_EXTPEN));
}

TEST(DrawToolTest, SharingEqualityAndSizes) {
  CDrawTool a(kRed, 2, 5, 1);
  CDrawTool b(a);
  a.SetForeColor(CColor(0, 0, 255));
  EXPECT_EQ(b.GetForeColor(), kRed);
  EXPECT_TRUE(CDrawTool(kRed, 2, 5, 7) == CDrawTool(kRed, 2, 5, 7));
  EXPECT_FALSE(CDrawTool(kRed, 2, 5, 7) == CDrawTool(kRed, 2, 4, 7));
  const std::uint8_t bits[2] = {0xFF, 0};
  CBitmap picture(CreateBitmap(1, 1, 1, 1, bits));
  const CDrawTool p1(picture, 1, 1, 0), p2(picture, 1, 1, 0);
  EXPECT_FALSE(p1 == p2);  // each holds its own duplicate bitmap
  EXPECT_TRUE(p1 == CDrawTool(p1));
  // A line made from a fill takes its description with its own pen size.
  const CDrawTool fromFill(CFillTool(kChecker, kRed, CColor(0, 0, 255), 6), 4, -1);
  EXPECT_EQ(fromFill.GetForeColor(), kRed);
  EXPECT_EQ(fromFill.GetMode(), 6);
  EXPECT_EQ(fromFill.GetHeight(), 4);
  EXPECT_TRUE(fromFill.GetPattern() == kChecker);
}

TEST(FontTest, TheDefaultFontIsTheStockSystemFontDrawnTransparently) {
  const CFont a, b;
  EXPECT_EQ(a.GetFont(), GetStockObject(SYSTEM_FONT));
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a.GetBackgroundMode(), TRANSPARENT);
  EXPECT_EQ(CFont(2).GetBackgroundMode(), TRANSPARENT);
  EXPECT_EQ(CFont(1).GetBackgroundMode(), OPAQUE);
  Canvas canvas(4, 4);
  HDC dc = CFont(1).Select(canvas.image);
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  EXPECT_EQ(GetTextColor(dc), 0x02000000u);
}

TEST(FontTest, DescriptionsReadBack) {
  const CFont font("Tahoma", 12, kStyle_Bold | kStyle_Underline, 0);
  LOGFONTW record{};
  ASSERT_GT(GetObjectW(font.GetFont(), sizeof record, &record), 0);
  // A negative lfHeight asks GDI for a character height rather than a cell height; GetSize gives
  // the same number without the sign.
  EXPECT_EQ(record.lfHeight, -12);
  EXPECT_EQ(font.GetSize(), 12);
  EXPECT_EQ(font.GetStyle(), kStyle_Bold | kStyle_Underline);
  // The style part has a fixed place for each flag and a dot where one is off: bold comes first,
  // underline third.
  EXPECT_EQ(std::string(font.GetDescription().GetUTF8()), "Tahoma (12, B.U.....)");
  const std::string forty(40, 'F');
  // LOGFONTW has room for 32 characters of face name including the terminator, so 31 of the 40
  // letters remain.
  const CFont longFace(forty.c_str(), 10, 0, 0);
  EXPECT_EQ(std::string(longFace.GetFaceName().GetUTF8()), forty.substr(0, 31));
  CFont renamed(font);
  renamed.SetFaceName("Verdana");
  EXPECT_EQ(std::string(renamed.GetFaceName().GetUTF8()), "Verdana");
  EXPECT_EQ(renamed.GetSize(), 12);
  EXPECT_EQ(std::string(font.GetFaceName().GetUTF8()), "Tahoma");
}

TEST(FontTest, ChangesThroughOneHandleStayThere) {
  CFont a("Tahoma", 11, 0, kRed, 0);
  CFont b(a);
  EXPECT_EQ(a.GetShareCount(), 2u);
  b.SetTextColor(CColor(0, 0, 255));
  EXPECT_EQ(a.GetTextColor(), kRed);
  EXPECT_NE(a.GetFont(), b.GetFont());
  const CFont bigger(a, 20, kStyle_Italic, 1);
  EXPECT_EQ(bigger.GetSize(), 20);
  EXPECT_EQ(bigger.GetStyle(), std::uint32_t(kStyle_Italic));
  EXPECT_EQ(a.GetSize(), 11);
}

// Localised texts are remembered by key, so every case has keys of its own.
TEST(FontTest, ConfiguredFontsFollowTheirTexts) {
  const CFont base("Tahoma", 11, kStyle_Italic, 0);
  // The text after the equals sign is the default for its key. With <default> in both places the
  // base is kept, down to the same HFONT.
  const CFont same = MakeConfiguredFont(base, "$$$/Test/Font/Name=<default>", "$$$/Test/Font/Size=<default>", 1);
  EXPECT_EQ(same.GetFont(), base.GetFont());
  const CFont sized = MakeConfiguredFont(base, "$$$/Test/Font/Name=<default>", "$$$/Test/Font/Size2=-4", 1);
  // The configured -4 is no usable size and is raised to 1.
  EXPECT_EQ(sized.GetSize(), 1);
  EXPECT_EQ(sized.GetStyle(), std::uint32_t(kStyle_Italic));  // the base's style stays
  const CFont named = MakeConfiguredFont(base, "$$$/Test/Font/Name3=Verdana", "$$$/Test/Font/Size=<default>", 1);
  EXPECT_EQ(std::string(named.GetFaceName().GetUTF8()), "Verdana");
  EXPECT_EQ(named.GetSize(), 11);
  // The last argument is the style that goes with a configured face name, and here it replaces the
  // base's italic. Where the name is left at <default>, as in sized, the same argument has no
  // effect.
  EXPECT_EQ(named.GetStyle(), std::uint32_t(kStyle_Bold));
  // Name3 can appear again because its text is the same as before; a different size text needs a
  // new key.
  const CFont both = MakeConfiguredFont(base, "$$$/Test/Font/Name3=Verdana", "$$$/Test/Font/Size4=15", 0);
  EXPECT_EQ(both.GetSize(), 15);
}

}  // namespace
}  // namespace tools_test
}  // namespace Tarvo
