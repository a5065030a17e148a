// The layered-image handler over files built in memory: the format check,
// XMP, IPTC and EXIF resources reconciled, and updates written over the
// packet or by rewriting the resource section around untouched data.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "xmp/IPTC_Manager.h"
#include "xmp/TIFF_FileWriter.h"
#include "xmp/TIFF_MemoryReader.h"
#include "xmp/XMP.hpp"
#include "xmp/XMPFiles.h"
#include "xmp/XMPFiles_IO.h"
#include "xmp/XMP_NamespaceTable.h"
#include "xmp/handlers/FileFormatChecks.h"
#include "xmp/handlers/GVD_Handler.h"

namespace {

// Takes the low 8 bits of each shift, so 9 becomes 00 00 00 09 on hosts of either byte order.
std::string BE32(unsigned v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// One image resource: signature, 16-bit id, two zero bytes standing for an empty padded name,
// 32-bit length, data. The header is 12 bytes; id 1028 is written as 04 04.
std::string Resource(unsigned id, const std::string& data) {
  std::string block =
      std::string("8BIM") + char(id >> 8) + char(id) + std::string(2, '\0') + BE32(unsigned(data.size())) + data;
  // The pad byte is not counted in the length above: "thumbnail" stores 9 and takes 10 bytes, so
  // the next resource starts at an even distance.
  if (data.size() % 2 != 0) block += '\0';
  return block;
}

// The fixed part is 33 bytes: 4 signature, 2 version, 20 filler, 4 length and 3 for "cmd". The
// resource section length follows at offset 33 and the first resource at 37; the offsets cut in
// the tests below depend on this.
std::string Layered(const std::string& resources, unsigned version = 1) {
  return std::string("8BGV") + char(0) + char(version) + std::string(20, 'h') + BE32(3) + "cmd" +
         BE32(unsigned(resources.size())) + resources + "layer and pixel data";
}

// The high length byte is fixed at zero, so the text must stay below 256 bytes.
std::string DataSet(unsigned id, const std::string& text) {
  return std::string{'\x1C', '\x02', char(id), '\0', char(text.size())} + text;
}

// Gives the 16 raw digest bytes, the form stored in resource 1061, not hex text.
std::string Digest(const std::string& iptc) {
  XMP_Uns8 digest[16];
  ComputeIPTCDigest(iptc.data(), XMP_Uns32(iptc.size()), digest);
  return std::string(reinterpret_cast<const char*>(digest), 16);
}

class GVDHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SXMPFiles::Initialize()); }
  void TearDown() override { SXMPFiles::Terminate(); }

  // The members refer to each other by address, so the order matters: the handler is destroyed
  // first, then files, then the stream. For the same reason an Opened must stay where it was
  // built.
  struct Opened {
    XMPMemoryStream stream;
    XMPFiles files;
    std::unique_ptr<GVD_MetaHandler> handler;
    explicit Opened(const std::string& bytes, bool forUpdate = false) : stream(bytes) {
      files.stream = &stream;
      files.openFlags = forUpdate ? kXMPFiles_OpenForUpdate : 0;
      handler.reset(static_cast<GVD_MetaHandler*>(CreateGVDHandler(&files)));
      // ProcessXMP works on what CacheFileData has read, so the two calls cannot be swapped.
      handler->CacheFileData();
      handler->ProcessXMP();
    }
    std::string Prop(XMP_StringPtr ns, XMP_StringPtr name) const {
      std::string v;
      return handler->xmpObj.GetProperty(ns, name, &v) ? v : "<none>";
    }
  };

  // A file with an XMP packet (padded), IPTC with its digest, EXIF and a
  // resource the handler never reads.
  std::string Sample() {
    SXMPMeta xmp;
    xmp.SetProperty(kXMP_NS_Gravenmor, "Headline", "xmp");
    std::string packet;
    // The 2000 bytes of padding leave room for the in-place update test to add a property without
    // moving anything.
    xmp.SerializeToBuffer(&packet, kXMP_SerializeCompact, 2000);
    TIFF_FileWriter exif;
    exif.SetTagASCII(kTIFF_PrimaryIFD, 271, "Kelbo");
    exif.SetTagASCII(kTIFF_ExifIFD, 36867, "2024:05:06 07:08:09");
    const void* stream = nullptr;
    const XMP_Uns32 length = exif.UpdateMemory(&stream, false);
    // As the XMP would write it: the creation date follows the EXIF date.
    const std::string iptc = DataSet(55, "20240506") + DataSet(60, "070809") + DataSet(105, "xmp");
    // The digest is computed over the very block stored here, so on reading the IPTC counts as
    // unchanged.
    return Layered(Resource(1028, iptc) + Resource(1036, "thumbnail") +
                   Resource(1058, std::string(static_cast<const char*>(stream), length)) + Resource(1060, packet) +
                   Resource(1061, Digest(iptc)));
  }
};

TEST_F(GVDHandlerTest, FormatCheck) {
  struct Case {
    std::string bytes;
    bool accepted;
  };
  const std::string good = Layered("");
  // The 33-byte case ends just before the resource section length, which the check therefore needs
  // to see.
  const Case cases[] = {
      {good, true},
      {Layered("", 2), true},
      {Layered("", 3), false},
      {good.substr(0, 33), false},
      {"8BPX" + good.substr(4), false},
  };
  for (const Case& c : cases) {
    XMPMemoryStream stream(c.bytes);
    EXPECT_EQ(CheckGVDFormat(kXMP_GVDFile, "", &stream, nullptr), c.accepted) << c.bytes.size();
  }
}

TEST_F(GVDHandlerTest, ReadsAndReconcilesTheResources) {
  Opened opened(Sample());
  EXPECT_TRUE(opened.handler->containsXMP);
  EXPECT_EQ(opened.Prop(kXMP_NS_Gravenmor, "Headline"), "xmp");
  EXPECT_EQ(opened.Prop(kXMP_NS_TIFF, "Make"), "Kelbo");
  EXPECT_EQ(opened.Prop(kXMP_NS_EXIF, "DateTimeOriginal"), "2024-05-06T07:08:09");

  // Damaged layouts: nothing cached, nothing thrown.
  const std::string sample = Sample();
  // A cut at 29 falls inside the 4-byte length that starts at offset 26. A cut at 60 leaves 11 of
  // the 32 IPTC bytes that begin at 49, so a resource claims more data than the file has.
  for (const std::string& bytes : {sample.substr(0, 29), sample.substr(0, 60)}) {
    Opened damaged(bytes);
    EXPECT_EQ(damaged.Prop(kXMP_NS_Gravenmor, "Headline"), "<none>") << bytes.size();
  }
}

TEST_F(GVDHandlerTest, UpdatesInPlaceOrRewritesTheSection) {
  const std::string sample = Sample();
  Opened inPlace(sample, true);
  // This property changes neither the IPTC nor the EXIF data, so the packet alone has to be
  // written.
  inPlace.handler->xmpObj.SetProperty(kXMP_NS_DC, "source", "v2");
  inPlace.handler->UpdateFile(false);
  ASSERT_EQ(inPlace.stream.Bytes().size(), sample.size());
  const auto at = std::size_t(inPlace.handler->packetInfo.offset);
  EXPECT_EQ(inPlace.stream.Bytes().substr(0, at), sample.substr(0, at));
  EXPECT_EQ(Opened(inPlace.stream.Bytes()).Prop(kXMP_NS_DC, "source"), "v2");

  // A new headline and date change the IPTC block and the EXIF stream.
  Opened rewritten(sample, true);
  rewritten.handler->xmpObj.SetProperty(kXMP_NS_Gravenmor, "Headline", "new");
  rewritten.handler->xmpObj.SetProperty(kXMP_NS_EXIF, "DateTimeOriginal", "2025-01-02T03:04:05");
  rewritten.handler->UpdateFile(false);
  const std::string& bytes = rewritten.stream.Bytes();
  // The comparison stops at 33 because the section length that follows may change with the
  // rewritten resources.
  EXPECT_EQ(bytes.substr(0, 33), sample.substr(0, 33));
  EXPECT_EQ(bytes.substr(bytes.size() - 20), "layer and pixel data");

  Opened back(bytes);
  EXPECT_EQ(back.Prop(kXMP_NS_Gravenmor, "Headline"), "new");
  EXPECT_EQ(back.Prop(kXMP_NS_EXIF, "DateTimeOriginal"), "2025-01-02T03:04:05");
  ResourceInfo iptc, digest, thumb, exif;
  ASSERT_TRUE(back.handler->gvirMgr.GetResource(1028, &iptc));
  ASSERT_TRUE(back.handler->gvirMgr.GetResource(1061, &digest));
  EXPECT_EQ(CheckIPTCDigest(iptc.data, iptc.dataLength, digest.data), 1);
  ASSERT_TRUE(back.handler->gvirMgr.GetResource(1036, &thumb));
  // The offset counts from the start of the file, not of the resource section, so it indexes the
  // bytes directly.
  EXPECT_EQ(bytes.substr(thumb.dataOffset, thumb.dataLength), "thumbnail");
  ASSERT_TRUE(back.handler->gvirMgr.GetResource(1058, &exif));
  TIFF_MemoryReader reader;
  reader.ParseMemory(exif.data, exif.dataLength, true);
  XMP_StringPtr make = nullptr;
  XMP_Uns32 makeLength = 0;
  ASSERT_TRUE(reader.GetTagASCII(kTIFF_PrimaryIFD, 271, &make, &makeLength));
  // The tag's count includes the closing NUL, hence 6 for five letters, and the expected string
  // needs an explicit length to hold it.
  EXPECT_EQ(std::string(make, makeLength), std::string("Kelbo\0", 6));
}

}  // namespace
