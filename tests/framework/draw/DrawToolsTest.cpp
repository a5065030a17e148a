// The drawing-tools service: entries made once on first request and
// shared, colours, fonts by process and language, scratch images.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/process/CApplication.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CImagePort.h"
#include "platform/WinResources.h"
#include "tests/framework/draw/PngTestSupport.h"

namespace Tarvo {
namespace {

// Checks the drawing-tools object through its getters: entries made on request together with what
// they share, fonts chosen by the application's language, scratch images that grow, and pictures
// read from resources. Most tests build a local CDrawTools so that its entries start out unmade,
// while the standard-font test uses the one shared through GetDrawTools. This application subclass
// supplies the language, and it must exist before the fonts are requested, because without a
// process they come from the stock GUI font.
class LanguageApplication : public CApplication {
 public:
  explicit LanguageApplication(const char* language) : fLanguage(language) {}
  CString GetUILanguage() override { return fLanguage; }

 private:
  CString fLanguage;
};

// Copies the name into a string, so a caller may pass a temporary font and compare the result
// after the font is gone.
std::string Face(const CFont& font) { return font.GetFaceName().GetUTF8(); }

TEST(DrawToolsTest, SharedEntriesAreMadeWithWhatTheyShare) {
  CDrawTools tools;
  CFillTool* face3 = tools.GetFaceFill3();
  // The single request above has already made all four entries. This check has to precede the
  // other getters, which could make more.
  for (int entry : {1, 25, 39, 44}) EXPECT_TRUE(tools.IsMade(entry)) << entry;
  EXPECT_FALSE(tools.IsMade(45));
  EXPECT_TRUE(face3->SharesRecordWith(*tools.GetFaceFill()));
  // The count covers the holders of one record, so making GetFaceFill4 raises it from 3 to 4
  // without replacing face3.
  EXPECT_EQ(face3->GetShareCount(), 3u);
  tools.GetFaceFill4();
  EXPECT_EQ(face3->GetShareCount(), 4u);
  EXPECT_EQ(tools.GetFaceFill3(), face3);  // the same object every time
  EXPECT_EQ(face3->GetForeColor(), CColor::FromColorRef(GetSysColor(COLOR_BTNFACE)));
  // Lines share the same way.
  EXPECT_TRUE(tools.GetBlackLine5()->SharesRecordWith(*tools.GetBlackLine()));
  // R2_NOTXORPEN is an inverted XOR with the destination, so painting the same area twice restores
  // its pixels.
  EXPECT_EQ(tools.GetInvertFill()->GetRasterOperation(), R2_NOTXORPEN);
  EXPECT_TRUE(tools.GetDitherPattern()->IsMonoPattern());
  EXPECT_EQ(tools.GetGrayFill()->GetForeColor(), CColor(179, 179, 179));
  EXPECT_EQ(tools.GetPatternBitmap()->GetHandle(), nullptr);
}

TEST(DrawToolsTest, LiteralBlackIsNotASystemColour) {
  CDrawTools tools;
  EXPECT_EQ(tools.GetBlackColor()->GetWord(), 0x00000000u);
  EXPECT_EQ(tools.GetBlackColor2()->GetWord(), 0x00000000u);
  // When the button text is black, the top byte alone tells the two apart: 0xFF000000 for the
  // system colour, 0x00000000 for literal black.
  EXPECT_EQ(tools.GetButtonTextColor()->GetWord(),
            0xFF000000u | CColor::FromColorRef(GetSysColor(COLOR_BTNTEXT)).GetWord());
  EXPECT_EQ(*tools.GetSelectionTextColor3(), *tools.GetSelectionTextColor());
}

TEST(DrawToolsTest, FontsFollowTheProcessAndTheLanguage) {
  {
    CDrawTools tools;  // no process: the stock GUI font
    LOGFONTW gui{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
    // A negative lfHeight gives the character height, so -11 stands for size 11.
    EXPECT_EQ(tools.GetUIFont()->GetSize(), -gui.lfHeight);
    EXPECT_EQ(tools.GetUIFontVariant2()->GetStyle(), std::uint32_t(kStyle_Bold));
    EXPECT_EQ(Face(*tools.GetApplicationFont()), Face(CFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), 0)));
    EXPECT_EQ(tools.GetUIMicroFont()->GetSize(), 9);
  }
  // Against en_US, zh_CN changes the face and two sizes, ko_KR the same two sizes only, and ja_JP
  // just the micro size.
  const struct {
    const char* language;
    const char* face;
    std::int32_t ui, large, micro;
  } cases[] = {
      {"en_US", "Tahoma", 11, 12, 9},
      {"zh_CN", "NSimSun-18030", 12, 12, 12},
      {"ko_KR", "Tahoma", 12, 12, 12},
      {"ja_JP", "Tahoma", 11, 12, 11},
  };
  for (const auto& c : cases) {
    // Declared before the tools so that it outlives them. Both end with each pass, so the next
    // language starts with unmade fonts.
    LanguageApplication application(c.language);
    CDrawTools tools;
    EXPECT_EQ(Face(*tools.GetUIFont()), c.face) << c.language;
    EXPECT_EQ(tools.GetUIFont()->GetSize(), c.ui) << c.language;
    EXPECT_EQ(tools.GetUILargeFontVariant4()->GetSize(), c.large) << c.language;
    EXPECT_EQ(tools.GetUILargeFontVariant4()->GetStyle(), std::uint32_t(kStyle_Bold | kStyle_Italic));
    EXPECT_EQ(tools.GetUIMicroFont()->GetSize(), c.micro) << c.language;
  }
}

TEST(DrawToolsTest, StandardFontsByKind) {
  // The call with true comes first, so the call with false at the end must find the same object.
  CDrawTools* tools = GetDrawTools(true);
  EXPECT_EQ(GetStandardFont(kFont_UISmall), tools->GetUISmallFont());
  EXPECT_EQ(GetStandardFont(0), tools->GetSystemFont());
  EXPECT_EQ(GetStandardFont(22), tools->GetSystemFont());
  EXPECT_EQ(GetFontByKind(-1), tools->GetSystemFont());
  EXPECT_EQ(GetFontByKind(kFont_UIMicroBoldItalic), tools->GetUIMicroFontVariant4());
  EXPECT_EQ(GetDrawTools(false), tools);
}

TEST(DrawToolsTest, ScratchImagesStartAt128AndOnlyGrow) {
  CDrawTools tools;
  // The request is 10 by 10, but the pixmap starts at 128 by 128 from the requested corner. The
  // clip stays at the 10 by 10 asked for.
  CImage* image = tools.GetBlendImage(CRectL(50, 60, 60, 70));
  CRectL bounds;
  image->GetPixmapBounds(bounds);
  EXPECT_EQ(bounds, CRectL(50, 60, 178, 188));
  EXPECT_EQ(image->GetLocalOrigin(), (CPointL{50, 60}));
  CRegion clip;
  image->GetClip(clip);
  EXPECT_EQ(clip.GetBounds(), CRectL(50, 60, 60, 70));
  EXPECT_EQ(tools.GetBlendImage(CRectL(0, 0, 300, 20)), image);
  image->GetPixmapBounds(bounds);
  // The sides grow separately: 300 outgrows 128 and becomes 304, while a height of 20 fits in the
  // existing 128.
  EXPECT_EQ(bounds, CRectL(0, 0, 304, 128));
  tools.GetBlendImage(CRectL(5, 5, 15, 15));
  image->GetPixmapBounds(bounds);
  EXPECT_EQ(bounds.right - bounds.left, 304);
  EXPECT_EQ(tools.GetGrayBlendImage(CRectL(0, 0, 1, 1))->GetDepth(), 8);
}

TEST(DrawToolsTest, PicturesAndStateImagesComeFromResources) {
  // One PNG row is a filter byte of 0 and three RGBA pixels, 13 bytes in all. The strings and the
  // table are static because the registered entries hold pointers into them.
  static const std::string row = std::string(1, '\0') + std::string(3 * 4, '\x40');
  static const std::string png = kestrin::test::Png(3, 2, 8, 6, row + row);
  static const KestrinResourceEntry entries[] = {
      {"PNGf", "ICONTABFILLTOP.PNG", reinterpret_cast<const unsigned char*>(png.data()), png.size()},
      {"PICn", "DISCLOSECHEVRONDOWN.PNG", reinterpret_cast<const unsigned char*>(png.data()), png.size()},
  };
  KestrinRegisterResources(nullptr, entries, 2);
  CDrawTools tools;
  EXPECT_EQ(tools.GetIconTabFillTopImage()->GetWidth(), 3);
  EXPECT_TRUE(tools.GetSliderGrooveTopImage()->IsEmpty());  // no such resource: empty for good
  // Without visual styles the plain chevron is taken.
  EXPECT_EQ(tools.GetDiscloseChevronDownImage()->GetWidth(), 3);
  EXPECT_EQ(tools.GetPopoutRightAquaImage()->GetWidth(), 0);
}

}  // namespace
}  // namespace Tarvo
