/*
 * Checks what KestrinInstallFileTypes puts below the data folder, namely the MIME package, the
 * icons and the desktop entry, and when it reports a change. Each test points XDG_DATA_HOME at its
 * own TempFolder, so the user's real data folder is not touched. Errors come back as errno values,
 * and the changed flag tells whether anything was written.
 */
#include "platform/FileTypes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/platform/PlatformTestSupport.h"

namespace {

using kestrin::test::ScopedEnv;
using kestrin::test::TempFolder;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(FileTypes, ThePackageIconsAndEntryAreWrittenOnlyWhenTheyChange) {
  TempFolder data;
  ScopedEnv env("XDG_DATA_HOME", data.path());
  // The first type has a parent, icons and characters that XML must escape; the second has neither
  // parent nor icons.
  const std::vector<KestrinFileType> types = {
      {"application/x-test-one", "One & <two>", "*.one", "application/xml", {{16, "png16"}, {32, "png32"}}},
      {"application/x-test-two", "Two", "*.two", "", {}},
  };
  bool changed = false;
  ASSERT_EQ(KestrinInstallFileTypes("test", types, "test.desktop", "[Desktop Entry]\n", changed), 0);
  EXPECT_TRUE(changed);
  const std::string xml = ReadFile(data.path() + "/mime/packages/test.xml");
  EXPECT_NE(xml.find("<comment>One &amp; &lt;two&gt;</comment>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<sub-class-of type=\"application/xml\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<glob pattern=\"*.two\"/>"), std::string::npos);
  EXPECT_EQ(xml.find("<sub-class-of type=\"\"/>"), std::string::npos);
  // The slash of the type becomes a dash in the icon's file name.
  EXPECT_EQ(ReadFile(data.path() + "/icons/hicolor/32x32/mimetypes/application-x-test-one.png"), "png32");
  EXPECT_EQ(ReadFile(data.path() + "/applications/test.desktop"), "[Desktop Entry]\n");
  // The database was brought up to date.
  EXPECT_TRUE(std::filesystem::exists(data.path() + "/mime/application/x-test-one.xml"));

  // Kept to show that the second call leaves the file itself alone, which the flag by itself would
  // not prove.
  const auto written = std::filesystem::last_write_time(data.path() + "/mime/packages/test.xml");
  ASSERT_EQ(KestrinInstallFileTypes("test", types, "test.desktop", "[Desktop Entry]\n", changed), 0);
  EXPECT_FALSE(changed);
  EXPECT_EQ(std::filesystem::last_write_time(data.path() + "/mime/packages/test.xml"), written);
  std::vector<KestrinFileType> other = types;
  // Only one icon's bytes differ, so the change must be noticed from icon content while the
  // package stays the same.
  other[0].icons[0].second = "new16";
  ASSERT_EQ(KestrinInstallFileTypes("test", other, "test.desktop", "[Desktop Entry]\n", changed), 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(ReadFile(data.path() + "/icons/hicolor/16x16/mimetypes/application-x-test-one.png"), "new16");
}

TEST(FileTypes, NamesThatLeaveTheirFolderAreRefused) {
  TempFolder data;
  ScopedEnv env("XDG_DATA_HOME", data.path());
  // Starts true, so the check below shows that a refused call clears it.
  bool changed = true;
  EXPECT_EQ(KestrinInstallFileTypes("../x", {}, "a.desktop", "", changed), EINVAL);
  EXPECT_EQ(KestrinInstallFileTypes("x", {}, "..", "", changed), EINVAL);
  EXPECT_EQ(KestrinInstallFileTypes("x", {{"..", "c", "*.c", "", {{16, "p"}}}}, "a.desktop", "", changed), EINVAL);
  EXPECT_FALSE(changed);
  // A data folder that cannot be made gives its error.
  std::ofstream(data.path() + "/mime") << "in the way";
  // A regular file stands where the mime folder should go, so nothing can be made beneath it.
  EXPECT_EQ(KestrinInstallFileTypes("x", {}, "a.desktop", "", changed), ENOTDIR);
}

}  // namespace
