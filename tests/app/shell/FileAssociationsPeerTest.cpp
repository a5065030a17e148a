// The desktop's own tools read what a start of the program installs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <utility>

#include "app/shell/Application.h"
#include "app/shell/FileAssociations.h"
#include "tests/app/shell/FreshUserFolders.h"
#include "tests/support/RunProgram.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void StartOnce() {
  kst::ApplicationHooks hooks;
  hooks.quitWhenIdle = true;
  kst::SetApplicationHooks(&hooks);
  EXPECT_EQ(kst::RunApplication(""), 0);
  kst::SetApplicationHooks(nullptr);
}

// What xdg-mime answers for a file, through the desktop's shared database.
std::string QueryFileType(const std::string& path) {
  const std::string out = kestrin_test::ProgramOutput({"xdg-mime", "query", "filetype", path});
  return out.substr(0, out.find('\n'));
}

TEST(FileAssociationsPeer, AStartNamesBothTypesAndGivesThemIconsButNoOpener) {
  kestrin_test::FreshUserFolders user;
  // xdg-mime asks gio, which reads the user's shared-mime-info database.
  setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
  const std::string data = user / "data";
  const std::string profile = user / "home/Lens - RAW.lcp", project = user / "home/Shots.lcpp";
  std::ofstream(profile) << "<?xml version=\"1.0\"?><x:xmpmeta xmlns:x=\"kelbo:ns:meta/\"/>\n";
  std::ofstream(project) << "22 serialization::archive 19\n";
  EXPECT_EQ(QueryFileType(profile), "application/xml");

  StartOnce();
  EXPECT_EQ(QueryFileType(profile), kst::kLensProfileMimeType);
  EXPECT_EQ(QueryFileType(project), kst::kProjectMimeType);
  const std::string xml = ReadFile(data + "/mime/packages/kestrin.xml");
  EXPECT_NE(xml.find("<comment>Kelbo Lens Profile</comment>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<comment>Kelbo Kestrin Project</comment>"), std::string::npos);
  // The icons are real PNG images of their size, pixel for pixel the
  // bitmaps (bottom-up BGRA) of the icon files written from the same
  // resources.
  const std::string resources = data + "/Kestrin/Kelbo/Kestrin/Resource/";
  for (int size : {16, 32, 48})
    for (auto [type, ico] : {std::pair{"application-x-kelbo-lens-profile", "kspc_file_lcp.ico"},
                             std::pair{"application-x-kelbo-kestrin-project", "kspc_file_lcpp.ico"}}) {
      const std::string path =
          data + "/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/mimetypes/" + type + ".png";
      const cv::Mat icon = cv::imread(path, cv::IMREAD_UNCHANGED);
      ASSERT_FALSE(icon.empty()) << path;
      EXPECT_EQ(icon.cols, size);
      EXPECT_EQ(icon.rows, size);
      ASSERT_EQ(icon.type(), CV_8UC4);
      const std::string file = ReadFile(resources + ico);
      const auto* b = reinterpret_cast<const std::uint8_t*>(file.data());
      const std::uint8_t* bitmap = nullptr;
      auto u32 = [&](size_t at) { return size_t(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)); };
      for (size_t i = 0; file.size() >= 6 && i < size_t(b[4]); ++i)
        if (b[6 + 16 * i] == size && u32(6 + 16 * i + 12) + 40 + 4 * size * size <= file.size())
          bitmap = b + u32(6 + 16 * i + 12) + 40;
      ASSERT_NE(bitmap, nullptr) << ico << " " << size;
      for (int y = 0; y < size; ++y)
        ASSERT_EQ(std::memcmp(icon.ptr(y), bitmap + 4 * size * (size - 1 - y), 4 * size_t(size)), 0)
            << type << " " << size << " row " << y;
    }
  // The desktop entry names the program but no type it would open.
  const std::string entry = ReadFile(data + "/applications/kestrin.desktop");
  EXPECT_NE(entry.find("Exec=kestrin"), std::string::npos);
  EXPECT_EQ(entry.find("MimeType"), std::string::npos);
  EXPECT_EQ(kestrin_test::ProgramOutput({"xdg-mime", "query", "default", kst::kLensProfileMimeType}), "");
  unsetenv("XDG_CURRENT_DESKTOP");
}

// The icon files of the resource folder: a header, one entry per image and
// the images with their size field 0. A folder that cannot be made leaves
// them out but still names the types.
TEST(FileAssociationsPeer, IconFilesAreWrittenAndTheirFolderIsNotNeeded) {
  kestrin_test::FreshUserFolders user;
  StartOnce();
  const std::string folder = user / "data/Kestrin/Kelbo/Kestrin/Resource/";
  for (const char* name : {"kspc_file_lcp.ico", "kspc_file_lcpp.ico"}) {
    const std::string ico = ReadFile(folder + name);
    ASSERT_GE(ico.size(), 6u + 3 * 16) << name;
    const auto* b = reinterpret_cast<const std::uint8_t*>(ico.data());
    auto u16 = [&](size_t at) { return unsigned(b[at] | (b[at + 1] << 8)); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    EXPECT_EQ(u16(2), 1u);
    ASSERT_EQ(u16(4), 3u);
    size_t offset = 6 + 3 * 16;
    for (unsigned i = 0; i < 3; ++i) {
      const size_t entry = 6 + 16 * i;
      EXPECT_EQ(b[entry], b[entry + 1]);
      EXPECT_EQ(u16(entry + 6), 32u);
      EXPECT_EQ(u32(entry + 12), offset);
      EXPECT_EQ(u32(offset), 40u);      // the bitmap header
      EXPECT_EQ(u32(offset + 20), 0u);  // its image size
      offset += u32(entry + 8);
    }
    EXPECT_EQ(offset, ico.size());
  }

  kestrin_test::FreshUserFolders other;
  fs::create_directories(other / "data/Kestrin/Kelbo/Kestrin");
  std::ofstream(other / "data/Kestrin/Kelbo/Kestrin/Resource") << "in the way";
  StartOnce();
  EXPECT_TRUE(fs::exists(other / "data/mime/packages/kestrin.xml"));
  EXPECT_FALSE(fs::exists(other / "data/Kestrin/Kelbo/Kestrin/Resource/kspc_file_lcp.ico"));
}

}  // namespace
