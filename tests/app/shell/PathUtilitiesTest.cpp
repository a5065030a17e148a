/*
 * Pins down the path, text, number and folder helpers of the shell with small input tables and
 * scratch folders. The text helpers are tried on plain values, several of them in both their
 * std::string and their CString form. The folder helpers work on the real file system, inside a
 * TempFolder or the redirected user folders, and the two that walk folders report failure by
 * returning false.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/PathUtilities.h"
#include "tests/app/shell/FreshUserFolders.h"
#include "tests/support/TempFolder.h"

namespace {

using Tarvo::CString;

// The folder keeps its final slash, so folder and name joined give the path back: "/a/b.c/d"
// splits into "/a/b.c/" and "d", and a path without a slash has an empty folder.
TEST(PathUtilities, FoldersAndNamesSplitOnSlashes) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  for (const Case& c : {Case{"/photos/a.dng", "/photos/", "a.dng"}, Case{"a.dng", "", "a.dng"},
                        Case{"/photos/", "/photos/", ""}, Case{"/a/b.c/d", "/a/b.c/", "d"}, Case{"", "", ""}}) {
    EXPECT_EQ(kst::FolderOf(std::string(c.path)), c.folder) << c.path;
    EXPECT_EQ(kst::FileNameOf(std::string(c.path)), c.name) << c.path;
    EXPECT_EQ(kst::FolderOf(CString::FromUTF8(c.path)).ToUTF8String(), c.folder) << c.path;
    EXPECT_EQ(kst::FileNameOf(CString::FromUTF8(c.path)).ToUTF8String(), c.name) << c.path;
  }
}

TEST(PathUtilities, ExtensionsAndDNGNames) {
  // The extension starts at the last dot and includes it.
  EXPECT_EQ(kst::ExtensionOf("a/b.tar.gz"), ".gz");
  EXPECT_EQ(kst::ExtensionOf("plain"), "");
  for (const char* yes : {"a.DNG", "b.Dng", "/x/y/c.dng"}) EXPECT_TRUE(kst::IsDNGName(std::string(yes))) << yes;
  // "dng" alone fails because the dot is part of what is matched.
  for (const char* no : {"a.dngx", "dng", "a.dn", "a.jpg", ""}) EXPECT_FALSE(kst::IsDNGName(std::string(no))) << no;
  EXPECT_TRUE(kst::IsDNGName(CString::FromUTF8("Ö.dNg")));
}

TEST(PathUtilities, TextsAndNumbers) {
  EXPECT_EQ(kst::TrimSpaces("  a b  "), "a b");
  // Spaces alone are trimmed: the tab at the front stays while the space at the end goes.
  EXPECT_EQ(kst::TrimSpaces("\ta "), "\ta");
  EXPECT_EQ(kst::TrimSpaces("   "), "");
  CString name = CString::FromUTF8("a:b/c*d");
  kst::RemoveIllegalFileNameCharacters(name);
  EXPECT_EQ(name.ToUTF8String(), "abcd");
  std::string all = "x/\\:*?\"<>|\n\ry";
  kst::RemoveIllegalFileNameCharacters(all);
  EXPECT_EQ(all, "xy");
  EXPECT_EQ(kst::IntToString(-42), "-42");
  EXPECT_EQ(kst::FloatToString(0.5), "0.5");

  EXPECT_EQ(kst::ParseUnsigned("200"), 200u);
  // Leading blanks are skipped and reading ends at the first character that is no digit; without
  // digits the result is 0.
  EXPECT_EQ(kst::ParseUnsigned(" 7x"), 7u);
  EXPECT_EQ(kst::ParseUnsigned("x"), 0u);
  // Beyond 64 bits the C library saturates; "%lu" would be undefined there.
  EXPECT_EQ(kst::ParseUnsigned("99999999999999999999999"), UINT64_MAX);
  EXPECT_DOUBLE_EQ(kst::ParseRational("1/250"), 0.004);
  EXPECT_DOUBLE_EQ(kst::ParseRational("28/10"), 2.8);
  // A zero denominator is ignored, so the numerator comes back instead of infinity.
  EXPECT_DOUBLE_EQ(kst::ParseRational("5/0"), 5.0);
  EXPECT_DOUBLE_EQ(kst::ParseRational("35"), 35.0);
  EXPECT_DOUBLE_EQ(kst::ParseRational("n/a"), 0.0);
  // Signed rationals (a ShutterSpeedValue of a long exposure) keep their
  // sign; "%lu" would wrap them to about 1.8e19.
  EXPECT_DOUBLE_EQ(kst::ParseRational("-2/1"), -2.0);
  EXPECT_DOUBLE_EQ(kst::ParseRational("-5/3"), -5.0 / 3.0);
  EXPECT_DOUBLE_EQ(kst::ParseRational("+7/2"), 3.5);
  EXPECT_DOUBLE_EQ(kst::ParseRational("-4"), -4.0);
  // A minus sign gives 0, where the C library's unsigned conversion would wrap -3 to nearly 2^64.
  EXPECT_EQ(kst::ParseUnsigned("-3"), 0u);
}

TEST(PathUtilities, CreateFoldersMakesEveryLevel) {
  kestrin_test::TempFolder root("kestrin-folders");
  Tarvo::CDirectory out;
  EXPECT_FALSE(kst::CreateFolders(CString(), CString::FromUTF8("a/b"), out));
  // The base folder has to exist already; just the levels below it are created.
  EXPECT_FALSE(kst::CreateFolders(CString::FromUTF8(root / "missing"), CString::FromUTF8("a"), out));
  ASSERT_TRUE(kst::CreateFolders(CString::FromUTF8(root.Path().string()), CString::FromUTF8("a/b/c"), out));
  EXPECT_TRUE(std::filesystem::is_directory(root / "a/b/c"));
  // out ends on the deepest level, its path closed with a slash.
  EXPECT_EQ(out.GetPath().ToUTF8String(), root / "a/b/c/");
  // Existing levels are opened, not an error.
  ASSERT_TRUE(kst::CreateFolders(CString::FromUTF8(root.Path().string()), CString::FromUTF8("a/b/d"), out));
  EXPECT_TRUE(std::filesystem::is_directory(root / "a/b/d"));
  // A file where a level should be stops the walk.
  kestrin_test::WriteFile(root / "a/file", "x");
  EXPECT_FALSE(kst::CreateFolders(CString::FromUTF8(root.Path().string()), CString::FromUTF8("a/file/e"), out));
}

TEST(PathUtilities, FindFilesRecursiveSkipsDotFoldersAndLinks) {
  kestrin_test::TempFolder root("kestrin-find");
  std::filesystem::create_directories(root / "sub/deeper");
  std::filesystem::create_directories(root / ".hidden");
  kestrin_test::WriteFile(root / "a.TXT", "");
  kestrin_test::WriteFile(root / "sub/deeper/b.txt", "");
  kestrin_test::WriteFile(root / "sub/c.jpg", "");
  kestrin_test::WriteFile(root / ".hidden/d.txt", "");
  // A link back up would loop forever if followed.
  std::filesystem::create_directory_symlink(root.Path(), root / "sub/loop");
  std::vector<Tarvo::CFile> found;
  // The extension is passed without its dot and matched without regard to case, which is why a.TXT
  // is found.
  ASSERT_TRUE(kst::FindFilesRecursive(Tarvo::CDirectory(Tarvo::CPathText(CString::FromUTF8(root.Path().string()))),
                                      found, "txt"));
  std::vector<std::string> names;
  for (const auto& f : found) names.push_back(f.GetName().ToUTF8String());
  // Directory order is not fixed, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.TXT", "b.txt"}));
  found.clear();
  EXPECT_FALSE(kst::FindFilesRecursive(Tarvo::CDirectory(), found, "txt"));
}

TEST(PathUtilities, StandardFoldersFollowTheUsersFolders) {
  kestrin_test::FreshUserFolders user;
  EXPECT_EQ(kst::ApplicationDataPath().ToUTF8String(), user / "data/Kestrin/");
  EXPECT_EQ(kst::DocumentsPath().ToUTF8String(), user / "home/");
}

}  // namespace
