// The TIFF handler on files made by ppm2tiff and tiffcp, given EXIF by
// exiftool: legacy tags reconcile into the XMP, an update that fits is done
// in place, a changed legacy value goes through the TIFF writer, and exiftool
// and tiffinfo read the result. Skipped where a program is not installed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/RunProgram.h"
#include "tests/xmp/FilesPeerFixture.h"
#include "xmp/XMP.hpp"
#include "xmp/XMPFiles.h"
#include "xmp/XMPFiles_IO.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_NamespaceTable.h"
#include "xmp/handlers/FileFormatChecks.h"
#include "xmp/handlers/TIFF_Handler.h"

using kestrin_test::RunProgram;
using kestrin_test::Slurp;

namespace {

using TIFFHandlerPeerTest = FilesPeerFixture;

TEST_F(TIFFHandlerPeerTest, ReconcileUpdateInPlaceAndThroughTheWriter) {
  KESTRIN_NEED_PEERS("ppm2tiff", "tiffcp", "tiffinfo", "exiftool");
  // The header announces 8 by 6 pixels, so the 48 turns of the loop must each add three bytes. The
  // products stay below 256: 47 * 5 is 235 and 47 * 3 is 141.
  std::string ppm = "P6\n8 6\n255\n";
  for (int i = 0; i < 48; ++i) ppm += {char(i * 5), char(255 - i * 5), char(i * 3)};
  std::ofstream(Path("a.ppm"), std::ios::binary) << ppm;
  int rc = 0;
  Run({"ppm2tiff", Path("a.ppm"), Path("base.tif")}, &rc);
  ASSERT_EQ(rc, 0);
  // The -L option makes tiffcp write little-endian, so the handler has to convert on a big-endian
  // machine and the writer has to keep that order.
  Run({"tiffcp", "-L", Path("base.tif"), Path("chart.tif")}, &rc);
  ASSERT_EQ(rc, 0);
  // The tags go into three directories: Make, Artist and ImageDescription into the primary one,
  // the date and the f-number into the EXIF one, the latitude into the GPS one. The later checks
  // therefore reach beyond IFD 0.
  Run({"exiftool", "-q", "-overwrite_original", "-Make=Kelbo", "-Artist=Ann", "-ImageDescription=chart",
       "-DateTimeOriginal=2024:05:06 07:08:09", "-GPSLatitude=10.25", "-GPSLatitudeRef=N", "-FNumber=4",
       Path("chart.tif")},
      &rc);
  ASSERT_EQ(rc, 0);
  // Taken before the handler runs, this is the reference for the tags that must come through the
  // rewrite unchanged.
  const auto before = ExifTags(Path("chart.tif"));

  // First pass: no XMP in the file; everything comes from the tags.
  XMPMemoryStream source(Slurp(Path("chart.tif")));
  XMPFiles files;
  files.stream = &source;
  files.openFlags = kXMPFiles_OpenForUpdate;
  ASSERT_TRUE(CheckTIFFFormat(kXMP_TIFFFile, "", &source, &files));
  std::unique_ptr<XMPFileHandler> created(CreateTIFFHandler(&files));
  // The factory returns the base type, and the test needs members of the TIFF handler. A cast to a
  // reference throws if the type is another one, so there is no null to check; created stays the
  // owner.
  auto& handler = dynamic_cast<TIFF_MetaHandler&>(*created);
  // CacheFileData reads the file and ProcessXMP then builds the XMP from it, so their order
  // matters. Between them containsXMP still says what the file holds; it turns true when the tags
  // have been brought in.
  handler.CacheFileData();
  EXPECT_FALSE(handler.containsXMP);
  handler.ProcessXMP();
  EXPECT_TRUE(handler.containsXMP);
  auto prop = [&](XMP_StringPtr ns, XMP_StringPtr name) {
    std::string v;
    return handler.xmpObj.GetProperty(ns, name, &v) ? v : "<none>";
  };
  EXPECT_EQ(prop(kXMP_NS_TIFF, "Make"), "Kelbo");
  EXPECT_EQ(prop(kXMP_NS_TIFF, "ImageWidth"), "8");
  EXPECT_EQ(prop(kXMP_NS_DC, "creator[1]"), "Ann");
  // The decimal 10.25 degrees is 10 degrees and 15 minutes, since 0.25 * 60 is 15, with no seconds
  // left over; the reference letter closes the string.
  EXPECT_EQ(prop(kXMP_NS_EXIF, "GPSLatitude"), "10,15,0N");
  EXPECT_EQ(prop(kXMP_NS_EXIF, "DateTimeOriginal"), "2024-05-06T07:08:09");

  // Both properties have a counterpart among the TIFF tags, Software and ImageDescription, so this
  // change reaches beyond the XMP packet and can't be an XMP-only update.
  handler.xmpObj.SetProperty(kXMP_NS_XMP, "CreatorTool", "Kestrin");
  handler.xmpObj.SetLocalizedText(kXMP_NS_DC, "description", "", "new chart");
  XMPMemoryStream written;
  handler.WriteFile(&written);
  std::ofstream(Path("written.tif"), std::ios::binary) << written.Bytes();
  EXPECT_EQ(source.Bytes(), Slurp(Path("chart.tif"))) << "the source stays untouched";

  const std::string info = Run({"tiffinfo", Path("written.tif")}, &rc);
  EXPECT_EQ(rc, 0) << info;
  EXPECT_EQ(info.find("Error"), std::string::npos) << info;
  auto after = ExifTags(Path("written.tif"));
  EXPECT_EQ(after["ImageDescription"], "new chart");
  EXPECT_EQ(after["Software"], "Kestrin");  // the XMP creator tool is the Software tag
  // The two tags that were meant to change are taken out of both maps, and what remains must be
  // equal. A tag that was lost, added or altered on the way through the writer shows up here.
  after.erase("ImageDescription");
  after.erase("Software");
  auto untouched = before;
  untouched.erase("ImageDescription");
  untouched.erase("Software");
  EXPECT_EQ(after, untouched);
  const std::string xmpListing = Run({"exiftool", "-S", "-XMP:all", Path("written.tif")}, &rc);
  EXPECT_NE(xmpListing.find("Kestrin"), std::string::npos) << xmpListing;

  // Second pass: the packet is there now; an XMP-only change that fits is
  // written in place and no other byte moves.
  XMPMemoryStream again(written.Bytes());
  XMPFiles files2;
  files2.stream = &again;
  files2.openFlags = kXMPFiles_OpenForUpdate;
  TIFF_MetaHandler second(&files2);
  second.CacheFileData();
  EXPECT_TRUE(second.containsXMP);
  second.ProcessXMP();
  // Label has no counterpart among the tags checked here, and its short value fits into the
  // packet, so the handler can keep the file size.
  second.xmpObj.SetProperty(kXMP_NS_XMP, "Label", "x");
  second.UpdateFile(false);
  const std::string& updated = again.Bytes();
  // The loop below indexes both strings with one counter, so a difference in size has to end the
  // test here.
  ASSERT_EQ(updated.size(), written.Bytes().size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < updated.size(); ++i) differing += updated[i] != written.Bytes()[i];
  // Without this check an update that wrote nothing would pass the comparisons of size and leading
  // bytes.
  EXPECT_GT(differing, 0u);
  const std::size_t packetStart = std::size_t(second.packetInfo.offset);
  EXPECT_EQ(updated.compare(0, packetStart, written.Bytes(), 0, packetStart), 0);
  // The attribute form shows that the handler writes the packet in the compact serialisation.
  EXPECT_NE(updated.find("xmp:Label=\"x\""), std::string::npos);
}

TEST_F(TIFFHandlerPeerTest, DNGVersionCheck) {
  struct Case {
    std::vector<XMP_Uns8> version, backward;
    bool accepted;
  };
  // A version 1.4 file is accepted as it is. A version 2 file is accepted if its backward version
  // says that a 1.1 reader can cope with it, and refused if it has none.
  const Case cases[] = {{{1, 4, 0, 0}, {}, true}, {{2, 0, 0, 0}, {1, 1, 0, 0}, true}, {{2, 0, 0, 0}, {}, false}};
  for (const Case& c : cases) {
    TIFF_FileWriter maker;
    maker.SetTagShort(kTIFF_PrimaryIFD, 256, 1);
    maker.SetTag(kTIFF_PrimaryIFD, 50706, kTIFF_ByteType, 4, c.version.data());
    if (!c.backward.empty()) maker.SetTag(kTIFF_PrimaryIFD, 50707, kTIFF_ByteType, 4, c.backward.data());
    const void* data = nullptr;
    const XMP_Uns32 size = maker.UpdateMemory(&data);
    // The bytes are copied into a string at once, so the stream does not depend on the memory of
    // the writer.
    XMPMemoryStream stream(std::string(static_cast<const char*>(data), size));
    XMPFiles files;
    files.stream = &stream;
    TIFF_MetaHandler handler(&files);
    if (c.accepted) {
      EXPECT_NO_THROW(handler.CacheFileData());
    } else {
      try {
        handler.CacheFileData();
        // This line is reached if CacheFileData returns normally; without it the refused case
        // would pass when nothing is thrown.
        ADD_FAILURE() << "DNG 2 without a backward version accepted";
      } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), kXMPErr_BadTIFF);
        EXPECT_STREQ(e.GetErrMsg(), "DNG version beyond 1.x");
      }
    }
  }
}

}  // namespace
