// EXIF written by exiftool reconciles into the XMP of the JPEG handler, and
// what the handler writes back is read by exiftool with the changed values
// while every other EXIF tag keeps its value. Skipped where cjpeg or
// exiftool is not installed.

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
#include "xmp/XMP_NamespaceTable.h"
#include "xmp/handlers/JPEG_Handler.h"

using kestrin_test::RunProgram;
using kestrin_test::Slurp;

namespace {

using LegacyPeerTest = FilesPeerFixture;

// The steps build on each other: cjpeg makes the image, two exiftool runs tag it, the tags are
// snapshotted, the handler reads and rewrites the image, and a second snapshot is compared with
// the first. Each ASSERT stops the test where later steps would have no usable file.
TEST_F(LegacyPeerTest, ExiftoolTagsReconcileAndSurviveARewrite) {
  KESTRIN_NEED_PEERS("cjpeg", "exiftool");
  std::string ppm = "P6\n16 16\n255\n";
  // 256 pixels of three bytes fill the 16 by 16 image exactly. The casts keep the low byte, so i =
  // 100 gives 100, 155 and 44 (300 - 256).
  for (int i = 0; i < 256; ++i) ppm += {char(i), char(255 - i), char(i * 3)};
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before cjpeg opens it.
  std::ofstream(Path("chart.ppm"), std::ios::binary) << ppm;
  int rc = 0;
  Run({"cjpeg", "-outfile", Path("chart.jpg"), Path("chart.ppm")}, &rc);
  ASSERT_EQ(rc, 0);
  // Artist in Latin-1, the description in UTF-8, a southern and western
  // position below sea level, a date with sub-seconds.
  Run({"exiftool", "-q", "-overwrite_original", "-charset", "exif=latin", "-Artist=Ren\xc3\xa9 M\xc3\xbcller",
       Path("chart.jpg")},
      &rc);
  ASSERT_EQ(rc, 0);
  // A separate run, so that the Latin-1 charset option covers the Artist alone. A # after a tag
  // name makes exiftool take the raw number instead of its printed text. The description literal
  // is split because \xbc followed by f would be read as one longer hex escape.
  Run({"exiftool",
       "-q",
       "-overwrite_original",
       "-Make=Kelbo",
       "-Model=K 1",
       "-Orientation#=6",
       "-XResolution=300",
       "-ImageDescription=Pr\xc3\xbc"
       "fkarte",
       "-Copyright=Kestrin",
       "-DateTimeOriginal=2024:05:06 07:08:09",
       "-SubSecTimeOriginal=25",
       "-CreateDate=2024:05:06 07:00:00",
       "-ISO=400",
       "-FNumber=2.8",
       "-ExposureTime=0.008",
       "-GPSLatitude=33.5",
       "-GPSLatitudeRef=S",
       "-GPSLongitude=70.25",
       "-GPSLongitudeRef=W",
       "-GPSAltitude=20",
       "-GPSAltitudeRef#=1",
       "-GPSTimeStamp=12:30:15",
       "-GPSDateStamp=2024:05:06",
       Path("chart.jpg")},
      &rc);
  ASSERT_EQ(rc, 0);
  const auto before = ExifTags(Path("chart.jpg"));
  ASSERT_EQ(before.at("Make"), "Kelbo");

  // The handler reaches the source through files.stream, so both objects are declared before it
  // and outlive it.
  XMPMemoryStream source(Slurp(Path("chart.jpg")));
  XMPFiles files;
  files.stream = &source;
  files.openFlags = kXMPFiles_OpenForUpdate;
  JPEG_MetaHandler handler(&files);
  handler.CacheFileData();
  handler.ProcessXMP();
  // A reference, not a copy: the edits further down must land in the object that WriteFile saves.
  SXMPMeta& xmp = handler.xmpObj;
  auto prop = [&](XMP_StringPtr ns, XMP_StringPtr name) {
    std::string v;
    return xmp.GetProperty(ns, name, &v) ? v : "<none>";
  };
  EXPECT_EQ(prop(kXMP_NS_TIFF, "Make"), "Kelbo");
  EXPECT_EQ(prop(kXMP_NS_TIFF, "Model"), "K 1");
  EXPECT_EQ(prop(kXMP_NS_TIFF, "Orientation"), "6");
  // Rationals are kept as fractions: 300 becomes 300/1, and 2.8 below becomes 14/5.
  EXPECT_EQ(prop(kXMP_NS_TIFF, "XResolution"), "300/1");
  // The date tag and its sub-second tag merge into one value: 07:08:09 and 25 give 07:08:09.25.
  // CreateDate has zero seconds and no fraction, so it ends at the minutes.
  EXPECT_EQ(prop(kXMP_NS_EXIF, "DateTimeOriginal"), "2024-05-06T07:08:09.25");
  EXPECT_EQ(prop(kXMP_NS_XMP, "CreateDate"), "2024-05-06T07:00");
  EXPECT_EQ(prop(kXMP_NS_EXIF, "ISOSpeedRatings[1]"), "400");
  EXPECT_EQ(prop(kXMP_NS_EXIF, "FNumber"), "14/5");
  // Degrees are split into degrees, minutes and seconds with the hemisphere letter appended: 33.5
  // is 33 degrees 30 minutes S, and 70.25 is 70 degrees 15 minutes W.
  EXPECT_EQ(prop(kXMP_NS_EXIF, "GPSLatitude"), "33,30,0S");
  EXPECT_EQ(prop(kXMP_NS_EXIF, "GPSLongitude"), "70,15,0W");
  EXPECT_EQ(prop(kXMP_NS_EXIF, "GPSAltitudeRef"), "1");
  EXPECT_EQ(prop(kXMP_NS_EXIF, "GPSAltitude"), "20/1");
  // Built from two tags, the GPS date stamp and the GPS time stamp, and marked as UTC.
  EXPECT_EQ(prop(kXMP_NS_EXIF, "GPSTimeStamp"), "2024-05-06T12:30:15Z");
  EXPECT_EQ(prop(kXMP_NS_DC, "creator[1]"), "Ren\xc3\xa9 M\xc3\xbcller");
  std::string text;
  EXPECT_TRUE(xmp.GetLocalizedText(kXMP_NS_DC, "description", "", &text));
  EXPECT_EQ(text,
            "Pr\xc3\xbc"
            "fkarte");
  EXPECT_TRUE(xmp.GetLocalizedText(kXMP_NS_DC, "rights", "", &text));
  EXPECT_EQ(text, "Kestrin");

  // Change some values and write the file back.
  xmp.SetLocalizedText(kXMP_NS_DC, "description", "", "Neue Karte");
  xmp.SetProperty(kXMP_NS_EXIF, "DateTimeOriginal", "2025-01-02T03:04:05.5");
  // Also moves the position to the northern hemisphere, so the reference tag must change with the
  // number: 10 + 30.5 / 60 = 10.50833.
  xmp.SetProperty(kXMP_NS_EXIF, "GPSLatitude", "10,30.5N");
  XMPMemoryStream written;
  handler.WriteFile(&written);
  std::ofstream(Path("written.jpg"), std::ios::binary) << written.Bytes();

  // Not const, because operator[] is used below. It gives an empty string for a lost tag, so the
  // check fails with a message instead of throwing.
  auto after = ExifTags(Path("written.jpg"));
  EXPECT_EQ(after["ImageDescription"], "Neue Karte");
  EXPECT_EQ(after["DateTimeOriginal"], "2025:01:02 03:04:05");
  EXPECT_EQ(after["SubSecTimeOriginal"], "5");
  EXPECT_EQ(after["GPSLatitudeRef"], "N");
  EXPECT_EQ(after["GPSLatitude"], "10.5083333333333");
  for (const char* changed :
       {"ImageDescription", "DateTimeOriginal", "SubSecTimeOriginal", "GPSLatitudeRef", "GPSLatitude"}) {
    after.erase(changed);
  }
  // With the same five keys removed from both maps, equality catches tags that were lost or added
  // as well as ones whose value changed.
  auto untouched = before;
  for (const char* changed :
       {"ImageDescription", "DateTimeOriginal", "SubSecTimeOriginal", "GPSLatitudeRef", "GPSLatitude"}) {
    untouched.erase(changed);
  }
  EXPECT_EQ(after, untouched);

  // The written XMP holds none of the values that now live in the tags.
  const std::string xmpListing = Run({"exiftool", "-S", "-XMP:all", Path("written.jpg")}, &rc);
  EXPECT_EQ(xmpListing.find("Make"), std::string::npos) << xmpListing;
  EXPECT_EQ(xmpListing.find("FNumber"), std::string::npos) << xmpListing;
}

}  // namespace
