/*
 * Checks splitting, parent lookup, trailing separators, byte conversion and joining of native
 * paths held in CPathBlock, whose count may or may not include a closing NUL. P builds such a
 * block from literal text, and S turns one back into text with each NUL shown as '@', so expected
 * strings also state the exact count. The tests share no state.
 */
#include "framework/core/files/NativePath.h"

#include "framework/core/messaging/CException.h"

#include <gtest/gtest.h>

#include <string>

namespace Tarvo {
namespace {

// PathFromUnits ends the block with a NUL, which is dropped again unless asked for: P(u"/a") has 2
// units, P(u"/a", true) has 3.
CPathBlock P(const std::u16string& text, bool terminate = false) {
  CPathBlock block;
  PathFromUnits(text.data(), static_cast<std::uint32_t>(text.size()), block);
  if (!terminate) block.SetCount(block.GetCount() - 1);
  return block;
}

// Reads by count and does not stop at a NUL, so P(u"/a", true) comes back as "/a@".
std::u16string S(const CPathBlock& block) {
  std::u16string text(block.Elements(), block.GetCount());
  for (char16_t& c : text)
    if (c == 0) c = u'@';  // NUL units made visible
  return text;
}

TEST(NativePathTest, SplitGivesVolumeFoldersNameAndExtension) {
  // Only the last dot of the final component starts an extension, and a leading dot does not:
  // "archive.tar.gz" gives ".gz", ".profile" gives none, and the dot in "a.d/" stays in the
  // folders.
  struct Case {
    std::u16string path, volume, folders, name, extension;
  } cases[] = {
      {u"/a/b.txt", u"/", u"a/", u"b", u".txt"},
      {u"dir/f", u"", u"dir/", u"f", u""},
      {u"/", u"/", u"", u"", u""},
      {u"/x/y/", u"/", u"x/y/", u"", u""},
      {u"/home/.profile", u"/", u"home/", u".profile", u""},
      {u"/a.d/archive.tar.gz", u"/", u"a.d/", u"archive.tar", u".gz"},
      {u"C:\\file.txt", u"", u"", u"C:\\file", u".txt"},  // '\' and ':' are ordinary characters
  };
  for (const Case& c : cases) {
    // A closing NUL in the input must not change any part; the parts carry none because the last
    // argument is false.
    for (bool nul : {false, true}) {
      CPathBlock volume, folders, name, extension;
      SplitNativePath(P(c.path, nul), &volume, &folders, &name, &extension, false);
      EXPECT_EQ(S(volume), c.volume) << std::string(c.path.begin(), c.path.end());
      EXPECT_EQ(S(folders), c.folders);
      EXPECT_EQ(S(name), c.name);
      EXPECT_EQ(S(extension), c.extension);
    }
  }
  // Without a volume output the folders start at the beginning; without an
  // extension output the name runs to the end; terminated parts end with NUL.
  CPathBlock folders, name, volume;
  SplitNativePath(P(u"/a/b.txt"), nullptr, &folders, &name, nullptr, true);
  EXPECT_EQ(S(folders), u"/a/@");
  EXPECT_EQ(S(name), u"b.txt@");
  SplitNativePath(P(u"rel"), &volume, nullptr, nullptr, nullptr, true);
  EXPECT_EQ(S(volume), u"@");
}

TEST(NativePathTest, ParentsAndAncestors) {
  struct Case {
    std::u16string path, parent;
  } cases[] = {{u"/a/b/", u"/a/@"}, {u"/a/f.txt", u"/a/@"}, {u"/a/", u"/@"}, {u"/f", u"/@"}, {u"dir/", u"@"}};
  for (const Case& c : cases) {
    CPathBlock parent;
    ASSERT_TRUE(GetParentPath(P(c.path), parent));
    EXPECT_EQ(S(parent), c.parent);
  }
  // When there is no parent, as for the root or an empty block, the output must keep its old
  // content.
  CPathBlock untouched = P(u"keep");
  EXPECT_FALSE(GetParentPath(P(u"/", true), untouched));
  EXPECT_FALSE(GetParentPath(CPathBlock(), untouched));
  EXPECT_EQ(S(untouched), u"keep");

  CPathBlock ancestor;
  // Five levels are asked but only three exist: "/a/b/", "/a/" and "/". The result is the number
  // of steps really taken, 0 when starting at the root.
  EXPECT_EQ(GetAncestorPath(P(u"/a/b/c.txt", true), 5, ancestor), 3u);
  EXPECT_EQ(S(ancestor), u"/@");
  EXPECT_EQ(GetAncestorPath(P(u"/", true), 2, ancestor), 0u);
  EXPECT_EQ(S(ancestor), u"/@");
}

TEST(NativePathTest, TrailingSeparatorsAndTermination) {
  // Builds an empty but terminated path. It gets no separator, since adding one would turn it into
  // the root.
  CPathBlock p = P(u"@", false);
  p[0] = 0;
  EnsureTrailingBackslash(p);
  EXPECT_EQ(S(p), u"@");
  p = P(u"/a", true);
  EnsureTrailingBackslash(p);
  EXPECT_EQ(S(p), u"/a/@");
  EnsureTrailingBackslash(p);
  EXPECT_EQ(S(p), u"/a/@");
  // Only one separator is removed per call, and the block stays unterminated as it came.
  p = P(u"/a//");
  StripTrailingBackslash(p);
  EXPECT_EQ(S(p), u"/a/");
  p = P(u"/", true);
  StripTrailingBackslash(p);
  EXPECT_EQ(S(p), u"/@") << "the root keeps its only separator";
  CPathBlock empty;
  // Terminating twice adds no second NUL.
  TerminatePath(empty);
  EXPECT_EQ(S(empty), u"@");
  TerminatePath(empty);
  EXPECT_EQ(S(empty), u"@");
}

TEST(NativePathTest, AnsiFormsKeepSeparatorsAsSingleBytes) {
  CANSIPathBlock ansi;
  WidePathToANSI(CPathBlock(), ansi);
  ASSERT_EQ(ansi.GetCount(), 1u);
  EXPECT_EQ(ansi[0], '\0');
  WidePathToANSI(P(u"/caf\u00e9/\u65e5\u672c/x", true), ansi);
  const std::string bytes(ansi.Elements(), ansi.GetCount());
  EXPECT_EQ(bytes, std::string("/caf\xE9/?"
                               "?/x\0",
                               11));
  CPathBlock wide;
  // The way back cannot restore the lost characters; the question marks stay.
  ANSIPathToWide(ansi, wide);
  EXPECT_EQ(S(wide),
            u"/caf\u00e9/?"
            u"?/x@");
  ANSIPathToWide(CANSIPathBlock(), wide);
  EXPECT_EQ(S(wide), u"@");
}

TEST(NativePathTest, TextsBecomePathsAndLiteralsAreLocalised) {
  CPathBlock path;
  PathFromText(CString(u"/tmp/a"), path);
  EXPECT_EQ(S(path), u"/tmp/a@");
  // Empty text replaces the earlier path with a block of count 0, without even a NUL.
  PathFromText(CString(), path);
  EXPECT_EQ(path.GetCount(), 0u);

  // A program literal may be a key-and-default text; text from elsewhere
  // is a name and nothing else.
  CPathBlock joined;
  // The bare literal yields its default, the part after '='; the same form inside a CString is
  // joined unchanged. A separator is added only where the base lacks one.
  JoinPath(P(u"/base", true), "$$$/Test/Files/Name=profile.lcp", false, joined);
  EXPECT_EQ(S(joined), u"/base/profile.lcp@");
  JoinPath(P(u"/base/", true), CString("$$$/k=../x"), false, joined);
  EXPECT_EQ(S(joined), u"/base/$$$/k=../x@");
  // The flag asks for a separator after the joined name as well.
  JoinPath(P(u"/base"), CString("sub"), true, joined);
  EXPECT_EQ(S(joined), u"/base/sub/@");
  EXPECT_THROW(JoinPath(CPathBlock(), CString("x"), false, joined), CSystemError);

  // Units for bytes that are not UTF-8 survive the text form.
  const std::u16string odd = {u'/', u'r', char16_t(0xDCE9), u'x'};
  PathFromText(CString(odd), path);
  EXPECT_EQ(std::u16string(path.Elements(), PathLength(path)), odd);
  EXPECT_EQ(PathToString(path).ToU16String(), odd);
}

}  // namespace
}  // namespace Tarvo
