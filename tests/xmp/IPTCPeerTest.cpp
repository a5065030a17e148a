// IPTC and image resources written by exiftool into a TIFF file reconcile
// into the XMP of the TIFF handler; exiftool reads our written-back blocks
// with the same values and a matching digest, and an IPTC edit made later by
// exiftool (which leaves the digest stale) wins over the XMP on the next read.
// Skipped where ppm2tiff or exiftool is not installed.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/RunProgram.h"
#include "tests/xmp/FilesPeerFixture.h"
#include "xmp/XMP.hpp"
#include "xmp/XMPFiles.h"
#include "xmp/XMPFiles_IO.h"
#include "xmp/XMP_NamespaceTable.h"
#include "xmp/handlers/TIFF_Handler.h"

using kestrin_test::Slurp;

namespace {

class IPTCPeerTest : public FilesPeerFixture {
 protected:
  // exiftool's IPTC and image-resource tags, name -> value.
  std::map<std::string, std::string> LegacyTags(const std::string& file) {
    int rc = 0;
    std::istringstream lines(Run({"exiftool", "-a", "-S", "-IPTC:all", "-CopyrightFlag", "-URL", "-IPTCDigest",
                                  "-CurrentIPTCDigest", "-Artist", "-ImageDescription", file},
                                 &rc));
    std::map<std::string, std::string> tags;
    for (std::string line; std::getline(lines, line);) {
      const auto colon = line.find(": ");
      if (colon != std::string::npos) tags[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return tags;
  }

  // Reads the file through the TIFF handler opened for update.
  std::unique_ptr<TIFF_MetaHandler> Open(const std::string& bytes) {
    source = std::make_unique<XMPMemoryStream>(bytes);
    files.stream = source.get();
    files.openFlags = kXMPFiles_OpenForUpdate;
    auto handler = std::make_unique<TIFF_MetaHandler>(&files);
    handler->CacheFileData();
    handler->ProcessXMP();
    return handler;
  }

  std::string WriteCopy(TIFF_MetaHandler* handler, const char* name) {
    XMPMemoryStream written;
    handler->WriteFile(&written);
    std::ofstream(Path(name), std::ios::binary) << written.Bytes();
    return written.Bytes();
  }

  std::unique_ptr<XMPMemoryStream> source;
  XMPFiles files;
};

std::string Prop(const SXMPMeta& xmp, XMP_StringPtr ns, XMP_StringPtr name) {
  std::string v;
  return xmp.GetProperty(ns, name, &v) ? v : "<none>";
}

TEST_F(IPTCPeerTest, ExiftoolIPTCReconcilesAndSurvivesRewrites) {
  KESTRIN_NEED_PEERS("ppm2tiff", "exiftool", "tiffinfo");
  std::string ppm = "P6\n8 6\n255\n";
  for (int i = 0; i < 48; ++i) ppm += {char(i * 5), char(255 - i * 5), char(i * 3)};
  std::ofstream(Path("a.ppm"), std::ios::binary) << ppm;
  int rc = 0;
  Run({"ppm2tiff", Path("a.ppm"), Path("chart.tif")}, &rc);
  ASSERT_EQ(rc, 0);
  // A Latin-1 block (no coded character set), rights resources and a digest.
  Run({"exiftool",
       "-q",
       "-overwrite_original",
       "-charset",
       "iptc=latin",
       "-IPTC:Headline=Head",
       "-IPTC:Keywords=red",
       "-IPTC:Keywords=blue",
       "-IPTC:City=K\xc3\xb6ln",
       "-IPTC:By-line=Ann",
       "-IPTC:By-line=Bob",
       "-IPTC:CopyrightNotice=(c) Ann",
       "-IPTC:Caption-Abstract=Line one",
       "-IPTC:DateCreated=2024:05:06",
       "-IPTC:TimeCreated=07:08:09+02:00",
       "-IPTC:OriginalTransmissionReference=T1",
       "-IPTC:Contact=desk",
       "-CopyrightFlag=true",
       "-URL=http://example.org/",
       "-IPTCDigest=new",
       "-Artist=Tagger",
       "-Make=Kelbo",
       Path("chart.tif")},
      &rc);
  ASSERT_EQ(rc, 0);
  const auto before = LegacyTags(Path("chart.tif"));
  ASSERT_EQ(before.at("IPTCDigest"), before.at("CurrentIPTCDigest"));

  auto handler = Open(Slurp(Path("chart.tif")));
  SXMPMeta& xmp = handler->xmpObj;
  EXPECT_EQ(Prop(xmp, kXMP_NS_Gravenmor, "Headline"), "Head");
  EXPECT_EQ(Prop(xmp, kXMP_NS_DC, "subject[2]"), "blue");
  EXPECT_EQ(Prop(xmp, kXMP_NS_Gravenmor, "City"), "K\xc3\xb6ln");
  EXPECT_EQ(Prop(xmp, kXMP_NS_Gravenmor, "TransmissionReference"), "T1");
  EXPECT_EQ(Prop(xmp, kXMP_NS_DC, "creator[1]"), "Ann");  // IPTC before tag 315
  EXPECT_EQ(Prop(xmp, kXMP_NS_DC, "creator[2]"), "Bob");
  EXPECT_EQ(Prop(xmp, kXMP_NS_Gravenmor, "DateCreated"), "2024-05-06T07:08:09+02:00");
  EXPECT_EQ(Prop(xmp, kXMP_NS_XMP_Rights, "Marked"), "True");
  EXPECT_EQ(Prop(xmp, kXMP_NS_XMP_Rights, "WebStatement"), "http://example.org/");
  std::string text;
  EXPECT_TRUE(xmp.GetLocalizedText(kXMP_NS_DC, "rights", "", &text));
  EXPECT_EQ(text, "(c) Ann");
  EXPECT_TRUE(xmp.GetLocalizedText(kXMP_NS_DC, "description", "", &text));
  EXPECT_EQ(text, "Line one");

  xmp.SetProperty(kXMP_NS_Gravenmor, "Headline", "New head");
  xmp.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, "gr\xc3\xbcn");
  xmp.DeleteProperty(kXMP_NS_Gravenmor, "City");
  WriteCopy(handler.get(), "written.tif");

  auto after = LegacyTags(Path("written.tif"));
  EXPECT_EQ(after["Headline"], "New head");
  EXPECT_EQ(after["Keywords"], "red, blue, gr\xc3\xbcn");
  EXPECT_EQ(after.count("City"), 0u);
  EXPECT_EQ(after["CodedCharacterSet"], "UTF8");
  EXPECT_EQ(after["IPTCDigest"], after["CurrentIPTCDigest"]);
  // The shared fields go to their tags as well.
  EXPECT_EQ(after["Artist"], "Ann; Bob");
  EXPECT_EQ(after["ImageDescription"], "Line one");
  for (const char* changed : {"Headline", "Keywords", "City", "CodedCharacterSet", "IPTCDigest", "CurrentIPTCDigest",
                              "Artist", "ImageDescription"}) {
    after.erase(changed);
  }
  auto untouched = before;
  for (const char* changed : {"Headline", "Keywords", "City", "CodedCharacterSet", "IPTCDigest", "CurrentIPTCDigest",
                              "Artist", "ImageDescription"}) {
    untouched.erase(changed);
  }
  EXPECT_EQ(after, untouched);
  int rc2 = 0;
  const std::string info = Run({"tiffinfo", Path("written.tif")}, &rc2);
  EXPECT_EQ(rc2, 0);
  EXPECT_EQ(info.find("Error"), std::string::npos) << info;

  // exiftool edits the headline and leaves the digest stale: that headline
  // wins; the keywords, unchanged, stay as the XMP holds them.
  Run({"exiftool", "-q", "-overwrite_original", "-IPTC:Headline=Edited", Path("written.tif")}, &rc);
  ASSERT_EQ(rc, 0);
  auto reread = Open(Slurp(Path("written.tif")));
  EXPECT_EQ(Prop(reread->xmpObj, kXMP_NS_Gravenmor, "Headline"), "Edited");
  EXPECT_EQ(Prop(reread->xmpObj, kXMP_NS_DC, "subject[3]"), "gr\xc3\xbcn");
  EXPECT_EQ(Prop(reread->xmpObj, kXMP_NS_Gravenmor, "City"), "<none>");
}

}  // namespace
