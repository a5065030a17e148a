#include <gtest/gtest.h>

#include "framework/core/files/CFileFilter.h"

namespace Tarvo {
namespace file_filter_test {
namespace {

constexpr std::uint32_t Code(const char (&text)[5]) {
  return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
         (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

TEST(FileFilter, ExtensionsMatchWhateverTheirCase) {
  const CFileFilter filter(CString("$$$/Test/Filter/Profiles=Lens profiles"), 0, 0, Code("LCP "));
  EXPECT_EQ(filter.CountTypes(), 0u);
  EXPECT_EQ(filter.CountCreators(), 0u);
  EXPECT_TRUE(filter.Matches(Code("TEXT"), Code("abcd"), Code("lcp ")));
  EXPECT_TRUE(filter.Matches(0, 0, 0x4C435000));  // 'LCP' and a zero byte
  EXPECT_TRUE(filter.MatchesExtension(ExtensionCodeOf(CString("/a/b/Profile.LcP"))));
  EXPECT_FALSE(filter.Matches(0, 0, Code("lcpp")));
  EXPECT_FALSE(filter.MatchesExtension(0));
  EXPECT_EQ(filter.GetExtension(1), 0u);
  EXPECT_EQ(filter.FirstType(), CFileFilter::kUnknownType);
  EXPECT_EQ(filter.FirstCreator(), CFileFilter::kNoCreator);
}

TEST(FileFilter, TypesAndCreators) {
  CFileFilter any;
  any.AddType(CFileFilter::kAnyType);
  EXPECT_TRUE(any.Matches(Code("JPEG"), Code("zzzz"), 0));
  any.AddCreator(Code("ABCD"));
  EXPECT_FALSE(any.Matches(Code("JPEG"), Code("zzzz"), 0));
  EXPECT_TRUE(any.Matches(Code("JPEG"), Code("ABCD"), 0));
  any.AddCreator(CFileFilter::kAnyCreator);
  EXPECT_TRUE(any.Matches(Code("JPEG"), Code("zzzz"), 0));
  EXPECT_FALSE(CFileFilter().MatchesType(Code("JPEG")));

  // Copies share until made unique.
  CFileFilter copy(any);
  copy.ClearTypes();
  EXPECT_FALSE(any.HasTypes());
  copy.MakeUnique();
  copy.AddType(Code("TIFF"));
  EXPECT_FALSE(copy.SharesRecordWith(any));
  EXPECT_FALSE(any.HasTypes());
  EXPECT_EQ(copy.FirstType(), Code("TIFF"));
}

TEST(FileFilter, CodesAndTexts) {
  EXPECT_EQ(CodeToText(Code("LCP ")).ToUTF8String(), "LCP");
  EXPECT_EQ(CodeToText(Code(" LCP")).ToUTF8String(), "");
  EXPECT_EQ(CodeToText(Code("JPEG")).ToUTF8String(), "JPEG");
  EXPECT_EQ(TextToCode(CString("lcpp")), Code("LCPP"));
  EXPECT_EQ(TextToCode(CString("jpg")), Code("JPG "));
  EXPECT_EQ(TextToCode(CString("tiffany")), Code("TIFF"));
  EXPECT_EQ(ExtensionCodeOf(CString("noextension")), 0u);
}

}  // namespace
}  // namespace file_filter_test
}  // namespace Tarvo
