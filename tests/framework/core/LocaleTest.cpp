/*
 * Checks how the user interface language is chosen and what follows from it, such as font face,
 * least font size and number symbols. A second part loads resources by name, number and index from
 * a module made up on the spot. The two parts share no state.
 */
#include <gtest/gtest.h>

#include "framework/core/data/CBlock.h"
#include "framework/core/text/CModuleResources.h"
#include "framework/core/text/Locale.h"
#include "platform/WinResources.h"

namespace Tarvo {
namespace {

TEST(Locale, UILanguageFromTheTableOrTheStringTable) {
  // This exact text means that no language was set, so the language identifier decides, with en_US
  // for an unknown one. Other texts are returned as they are, even "<DEFAULT>" in capitals. An
  // empty text gives en_US without a look at the identifier.
  const CString unset("<default>");
  struct Case {
    LANGID id;
    const char* language;
  } cases[] = {{0x0C0A, "es_ES"}, {0x0804, "zh_CN"}, {0x0004, "en_US"}, {0x0407, "de_DE"},
               {0x0411, "ja_JP"}, {0x1404, "zh_TW"}, {0x7777, "en_US"}};
  for (const Case& c : cases) EXPECT_EQ(ChooseUILanguage(unset, c.id).ToUTF8String(), c.language) << c.id;
  EXPECT_EQ(ChooseUILanguage(CString("de_DE"), 0x0409).ToUTF8String(), "de_DE");
  EXPECT_EQ(ChooseUILanguage(CString("<DEFAULT>"), 0x0409).ToUTF8String(), "<DEFAULT>");
  EXPECT_EQ(ChooseUILanguage(CString(), 0x0411).ToUTF8String(), "en_US");
  EXPECT_EQ(UILanguageForLangID(0x7777), nullptr);
  EXPECT_FALSE(GetDefaultUILanguage().IsEmpty());
  EXPECT_EQ(GetUILanguage(), GetDefaultUILanguage());
}

TEST(Locale, FontFaceAndMinimumSizesFollowTheLanguage) {
  EXPECT_EQ(UIFontFaceFor(CString("zh_CN")).ToUTF8String(), "NSimSun-18030");
  EXPECT_EQ(UIFontFaceFor(CString("zh_TW")).ToUTF8String(), "Tahoma");
  // The minimum is a floor: Japanese 9 rises to 11, Korean and Traditional Chinese 9 to 12, while
  // 14 stays 14. German has no floor that touches 9.
  struct Case {
    const char* language;
    std::int32_t size, expected;
  } cases[] = {{"ja_JP", 9, 11},  {"ko_KR", 9, 12},  {"zh_TW", 9, 12}, {"de_DE", 9, 9},
               {"ja_JP", 14, 14}, {"ko_KR", 14, 14}, {"de_DE", 14, 14}};
  for (const Case& c : cases) {
    EXPECT_EQ(MinimumFontSizeFor(CString(c.language), c.size), c.expected) << c.language << " " << c.size;
  }
}

TEST(Locale, SymbolsKeepTheirDefaultsWhenTheLocaleSaysNothing) {
  EXPECT_EQ(LocaleSymbol(CString(), '+'), std::uint32_t{'+'});
  EXPECT_EQ(LocaleSymbol(CString(u"\u066B"), '.'), 0x066Bu);
  EXPECT_EQ(GetPercentSign(), std::uint32_t{'%'});
  EXPECT_NE(GetDecimalSeparator(), 0u);
  EXPECT_EQ(GetSystemCodePage(), 1252u);
}

TEST(ModuleResources, LoadsByNameIdAndIndex) {
  static const unsigned char kData[] = "payload";
  // The lengths are explicit, so 7 leaves out the terminator of "payload" and 0 makes an empty
  // resource that still exists. "#128" is the text form of number 128.
  static const KestrinResourceEntry kEntries[] = {
      {"ZStr", "Present.txt", kData, 7},
      {"ZStr", "Empty.txt", kData, 0},
      {"PNGf", "#128", kData, 3},
  };
  HMODULE module = KestrinCreateResourceModule();
  KestrinRegisterResources(module, kEntries, 3);
  const CModuleResources resources(module, false);
  CMemoryBlock block(5);
  EXPECT_TRUE(resources.LoadByName(block, "zstr", "present.TXT", true));
  EXPECT_EQ(block.GetLength(), 7u);
  EXPECT_TRUE(resources.LoadByName(block, "ZStr", "Empty.txt", true));
  EXPECT_EQ(block.GetLength(), 0u);
  // The block gets a length first, so that the 0 after the failed load shows that a failure
  // empties it.
  block.SetLength(3);
  EXPECT_FALSE(resources.LoadByName(block, "ZStr", "Missing.txt", true));
  EXPECT_EQ(block.GetLength(), 0u);
  EXPECT_TRUE(resources.LoadByID(block, "PNGf", 128, false));
  EXPECT_EQ(block.GetLength(), 3u);
  EXPECT_EQ(resources.CountNames("ZStr"), 2u);
  EXPECT_EQ(resources.CountTypes(), 2u);
  EXPECT_TRUE(resources.LoadByIndex(block, "ZStr", 1, true));
  EXPECT_EQ(block.GetLength(), 7u);  // enumeration is in upper-case name order
  // ZStr has two names, so index 2 is the first one past the end.
  EXPECT_FALSE(resources.LoadByIndex(block, "ZStr", 2, true));
  EXPECT_EQ(block.GetLength(), 0u);
  // Type names also come in upper case and in order, PNGF before ZSTR. The caller owns the
  // returned text and must release it with Free; an index past the end gives null.
  char* type = resources.GetTypeName(1);
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type, "ZSTR");
  Free(type);
  EXPECT_EQ(resources.GetTypeName(5), nullptr);
}

}  // namespace
}  // namespace Tarvo
