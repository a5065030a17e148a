// JPEG files checked with independent programs: a cjpeg-made image that
// exiftool gave EXIF and a comment is read by the JPEG handler, rewritten
// with XMP too large for one segment, and then read by exiftool (segment
// structure, the standard packet, EXIF and comment kept) and decoded by
// djpeg to the same pixels. Skipped where a program is not installed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/Peers.h"
#include "tests/support/RunProgram.h"
#include "xmp/XMP.hpp"
#include "xmp/XMPFiles.h"
#include "xmp/XMPFiles_IO.h"
#include "xmp/handlers/JPEG_Handler.h"

using kestrin_test::RunProgram;
using kestrin_test::Slurp;

namespace {

class JPEGPackagingPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SXMPFiles::Initialize());
    char pattern[] = "/tmp/kestrin-jpeg-peers-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    for (const char* f : {"chart.ppm", "chart.jpg", "written.jpg", "a.ppm", "b.ppm", "out.txt"}) {
      std::remove((dir + "/" + f).c_str());
    }
    rmdir(dir.c_str());
    SXMPFiles::Terminate();
  }
  std::string Path(const char* name) const { return dir + "/" + name; }
  std::string Run(std::vector<std::string> args, int* rc) {
    *rc = RunProgram(args, Path("out.txt"));
    return Slurp(Path("out.txt"));
  }

  std::string dir;
};

TEST_F(JPEGPackagingPeerTest, ExiftoolAndDjpegReadWhatWeWrite) {
  KESTRIN_NEED_PEERS("cjpeg", "djpeg", "exiftool");
  // A small picture with some structure, through cjpeg, then EXIF and a
  // comment from exiftool.
  std::string ppm = "P6\n32 24\n255\n";
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 32; ++x) ppm += {char(x * 8), char(y * 10), char(((x / 4 + y / 4) % 2) * 255)};
  }
  std::ofstream(Path("chart.ppm"), std::ios::binary) << ppm;
  int rc = 0;
  Run({"cjpeg", "-quality", "90", "-outfile", Path("chart.jpg"), Path("chart.ppm")}, &rc);
  ASSERT_EQ(rc, 0);
  Run({"exiftool", "-q", "-overwrite_original", "-Make=Kelbo", "-Comment=chart comment", Path("chart.jpg")}, &rc);
  ASSERT_EQ(rc, 0);

  XMPMemoryStream source(Slurp(Path("chart.jpg")));
  XMPFiles files;
  files.stream = &source;
  ASSERT_TRUE(CheckJPEGFormat(kXMP_JPEGFile, "", &source, &files));
  JPEG_MetaHandler handler(&files);
  handler.CacheFileData();
  handler.ProcessXMP();
  ASSERT_FALSE(handler.exifContents.empty());
  EXPECT_TRUE(handler.exifContents.compare(0, 4, std::string("MM\0*", 4)) == 0 ||
              handler.exifContents.compare(0, 4, std::string("II*\0", 4)) == 0);
  EXPECT_TRUE(handler.xmpPacket.empty());

  handler.xmpObj.SetProperty(kXMP_NS_XMP, "CreatorTool", "Kestrin peer check");
  for (int i = 0; i < 20; ++i) {
    handler.xmpObj.SetProperty(kXMP_NS_PDF, ("Part" + std::to_string(i)).c_str(), std::string(10000, char('a' + i)));
  }
  XMPMemoryStream written;
  handler.WriteFile(&written);
  std::ofstream(Path("written.jpg"), std::ios::binary) << written.Bytes();

  // exiftool: the file is a JPEG without errors, EXIF and comment are still
  // there, the standard packet is read as XMP, and every segment it lists
  // fits a JPEG segment.
  const std::string listing = Run({"exiftool", "-v2", "-validate", Path("written.jpg")}, &rc);
  ASSERT_EQ(rc, 0) << listing;
  EXPECT_EQ(listing.find("Error"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Make = Kelbo"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Comment = chart comment"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Kestrin peer check"), std::string::npos) << listing;
  std::size_t app1 = 0;
  for (std::size_t at = listing.find("JPEG APP1 ("); at != std::string::npos;
       at = listing.find("JPEG APP1 (", at + 1)) {
    ++app1;
    EXPECT_LE(std::stoul(listing.substr(at + 11)), 65533u);
  }
  EXPECT_GE(app1, 5u) << "EXIF, the main packet and at least three extended portions";

  // djpeg decodes the same pixels as before.
  Run({"djpeg", "-pnm", "-outfile", Path("a.ppm"), Path("chart.jpg")}, &rc);
  ASSERT_EQ(rc, 0);
  Run({"djpeg", "-pnm", "-outfile", Path("b.ppm"), Path("written.jpg")}, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(Slurp(Path("a.ppm")), Slurp(Path("b.ppm")));

  // And we read it back whole.
  XMPMemoryStream again(written.Bytes());
  XMPFiles files2;
  files2.stream = &again;
  JPEG_MetaHandler reread(&files2);
  reread.CacheFileData();
  reread.ProcessXMP();
  std::string value;
  ASSERT_TRUE(reread.xmpObj.GetProperty(kXMP_NS_PDF, "Part19", &value));
  EXPECT_EQ(value, std::string(10000, 't'));
  EXPECT_EQ(reread.exifContents, handler.exifContents);
}

}  // namespace
