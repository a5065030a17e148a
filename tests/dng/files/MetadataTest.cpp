// The metadata holder: ownership, deep copies, the IPTC digests, embedded
// XMP and the once-only synchronisation after a read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_xmp.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_memory.h"
#include "xmp/XMP_Const.h"

namespace metadata_test {

namespace {

// Copies the bytes into a block of exactly that size, with no terminator added, so the block's
// length and digest cover only what the test passed. Returning a unique_ptr lets each call hand
// ownership straight to a setter. The copy is skipped for an empty string, where there is nothing
// to read.
std::unique_ptr<dng_memory_block> Block(const std::string& bytes) {
  auto block = gDefaultDNGAllocator.Allocate(bytes.size());
  if (!bytes.empty()) std::memcpy(block->Buffer(), bytes.data(), bytes.size());
  return block;
}

// Reference digest over the full string length, embedded zero bytes included. A plain C string
// such as kPacket converts to std::string on the way in, so there it stops at the first zero byte.
dng_digest16 MD5(const std::string& bytes) {
  dng_md5_printer printer;
  printer.Process(bytes.data(), bytes.size());
  return printer.Result();
}

// Make must survive the read, while EmbeddedXMPDigest and SidecarForExtension describe the
// packet's surroundings and must be gone afterwards.
const char* const kPacket =
    "<x:xmpmeta xmlns:x='kelbo:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:tiff='http://ns.kelbo.com/tiff/1.0/' "
    "xmlns:gravenmor='http://ns.kelbo.com/gravenmor/1.0/' tiff:Make='Kelbo' tiff:Orientation='6' "
    "gravenmor:EmbeddedXMPDigest='00112233445566778899AABBCCDDEEFF' gravenmor:SidecarForExtension='DNG'/>"
    "</rdf:RDF></x:xmpmeta>";

}  // namespace

TEST(MetadataTest, IPTCDigestDropsAtMostThreePaddingBytes) {
  dng_host host;
  struct Case {
    // Each block is built with an explicit length of 10. Without it the constructor would stop at
    // the first zero byte and the padding under test would be lost.
    std::string block;
    // Bytes left after trimming. Ten bytes ending in two zeros leave 8, but "abcdef" with four
    // zeros leaves 7: three zeros go and one stays as data.
    size_t unpaddedLength;
  } cases[] = {
      {std::string("abcdefgh\0\0", 10), 8},
      {std::string("abcdef\0\0\0\0", 10), 7},
      {std::string("abcdefghij", 10), 10},
  };
  for (const Case& c : cases) {
    dng_metadata metadata(host);
    metadata.SetIPTC(Block(c.block), 1234);
    EXPECT_EQ(metadata.IPTCOffset(), 1234u);
    // True digests the block as stored; false digests it with the trailing zeros trimmed.
    EXPECT_EQ(metadata.IPTCDigest(true), MD5(c.block));
    EXPECT_EQ(metadata.IPTCDigest(false), MD5(c.block.substr(0, c.unpaddedLength)));
    // Setting the same bytes without an offset must also forget the 1234 from the first call.
    metadata.SetIPTC(Block(c.block));
    EXPECT_EQ(metadata.IPTCOffset(), kDNGIPTCOffsetUnknown);
  }
  dng_metadata empty(host);
  // With no block the digest is null, not the MD5 of zero bytes.
  EXPECT_TRUE(empty.IPTCDigest(true).IsNull());
  EXPECT_EQ(empty.IPTCLength(), 0u);
}

TEST(MetadataTest, EmbeddedXMPLosesItsDigestAndCloneSharesNothing) {
  dng_host host;
  auto metadata = std::make_unique<dng_metadata>(host);
  metadata->SetEmbeddedXMP(host, kPacket, static_cast<uint32>(std::strlen(kPacket)));
  // The digest covers the packet bytes as passed in, so removing properties from the parsed XMP
  // does not alter it.
  EXPECT_EQ(metadata->EmbeddedXMPDigest(), MD5(kPacket));
  EXPECT_FALSE(metadata->GetXMP()->Exists(XMP_NS_GRAVENMOR, "EmbeddedXMPDigest"));
  EXPECT_FALSE(metadata->GetXMP()->Exists(XMP_NS_GRAVENMOR, "SidecarForExtension"));
  metadata->SetIPTC(Block("iptc"));
  metadata->SetMakerNoteSafety(true);
  metadata->SetMakerNote(Block("note"));
  metadata->GetExif()->fModel.Set("Model A");

  auto clone = metadata->Clone(gDefaultDNGAllocator);
  // The source is destroyed before the clone is read, so a block or record still shared between
  // the two would now dangle.
  metadata.reset();
  dng_utf8_string make;
  EXPECT_TRUE(clone->GetXMP()->GetString(XMP_NS_TIFF, "Make", make));
  EXPECT_STREQ(make.Get(), "Kelbo");
  // The string is built from pointer and length because the block holds four bytes and no
  // terminator.
  EXPECT_EQ(std::string(static_cast<const char*>(clone->IPTCData()), clone->IPTCLength()), "iptc");
  EXPECT_EQ(std::string(static_cast<const char*>(clone->MakerNoteData()), clone->MakerNoteLength()), "note");
  EXPECT_STREQ(clone->GetExif()->fModel.Get(), "Model A");
  EXPECT_TRUE(clone->IsMakerNoteSafe());

  // A packet that does not parse keeps the earlier XMP and zeroes the digest.
  clone->SetEmbeddedXMP(host, "not xmp", 7);
  EXPECT_TRUE(clone->EmbeddedXMPDigest().IsNull());
  // make still holds "Kelbo" from the earlier call, so it is the returned true that proves the
  // property is there.
  EXPECT_TRUE(clone->GetXMP()->GetString(XMP_NS_TIFF, "Make", make));
}

namespace {

class KelboExif : public dng_exif {
 public:
  // Clone must be overridden in the derived class: a copy made as a plain dng_exif would lose the
  // KelboExif type.
  std::unique_ptr<dng_exif> Clone() const override { return std::make_unique<KelboExif>(*this); }
};

// A host that makes its own records and calls every failure transient.
class FactoryHost : public dng_host, public dng_file_factory {
 public:
  std::unique_ptr<dng_exif> MakeExif() override { return std::make_unique<KelboExif>(); }
  // The answer is true for every code, so a failure that would otherwise come back as a false
  // result is thrown to the caller.
  bool IsTransientError(int32) const override { return true; }
};

}  // namespace

TEST(MetadataTest, HostFactoriesAndTransientFailures) {
  FactoryHost host;
  dng_metadata metadata(host);
  EXPECT_NE(dynamic_cast<KelboExif*>(metadata.GetExif()), nullptr);
  auto clone = metadata.Clone(gDefaultDNGAllocator);
  // Clone gets an allocator and no host, so the derived type can only come from the record's own
  // virtual Clone.
  EXPECT_NE(dynamic_cast<KelboExif*>(clone->GetExif()), nullptr);
  // A packet that does not parse is absent data, unless the host calls the
  // failure transient: then the toolkit's failure passes unchanged.
  int32 code = 0;
  try {
    metadata.SetXMP(host, "not xmp", 7);
  } catch (const dng_exception& e) {
    code = e.ErrorCode();
  }
  // code starts at 0, so this also fails when nothing is thrown at all.
  EXPECT_EQ(code, dng_error_program);
  dng_host plain;
  // The host passed to the call decides how the failure is treated, not the host the metadata was
  // constructed with.
  EXPECT_FALSE(metadata.SetXMP(plain, "not xmp", 7));
  EXPECT_TRUE(metadata.SetXMP(plain, kPacket, static_cast<uint32>(std::strlen(kPacket))));
}

TEST(MetadataTest, KeepOriginalExifRunsTheReadExchangeOnce) {
  dng_host host;
  dng_metadata metadata(host);
  metadata.GetExif()->fModel.Set("First");
  metadata.GetExif()->fExposureTime = dng_unsigned_rational(1, 60);
  metadata.SetBaseOrientation(dng_orientation(3));
  // dc:creator is an ordered list in XMP. Stored as a simple string it has the wrong form, and the
  // exchange is expected to remove it.
  metadata.GetXMP()->SetString(XMP_NS_DC, "creator", dng_utf8_string("not a list"));
  metadata.KeepOriginalExif();
  EXPECT_STREQ(metadata.GetOriginalExif()->fModel.Get(), "First");
  EXPECT_FALSE(metadata.GetXMP()->Exists(XMP_NS_DC, "creator"));
  dng_utf8_string text;
  // The exchange copies EXIF values into the XMP: the rational 1/60 arrives as the text "1/60",
  // and base orientation 3 as "3".
  EXPECT_TRUE(metadata.GetXMP()->GetString(XMP_NS_EXIF, "ExposureTime", text));
  EXPECT_STREQ(text.Get(), "1/60");
  EXPECT_TRUE(metadata.GetXMP()->GetString(XMP_NS_TIFF, "Orientation", text));
  EXPECT_STREQ(text.Get(), "3");

  metadata.GetExif()->fModel.Set("Second");
  // The live record has changed by now, yet a second call must not take a new copy, so the
  // original still says "First".
  metadata.KeepOriginalExif();
  EXPECT_STREQ(metadata.GetOriginalExif()->fModel.Get(), "First");
  metadata.ClearMakerNote();
  EXPECT_FALSE(metadata.IsMakerNoteSafe());
  EXPECT_EQ(metadata.MakerNoteLength(), 0u);
}

TEST(MetadataTest, DocumentOperationsAndJPEGMerge) {
  dng_host host;
  dng_xmp xmp(host.Allocator());
  xmp.DocOpsOpenXMP("image/tiff");
  dng_utf8_string text;
  EXPECT_TRUE(xmp.GetString(XMP_NS_DC, "format", text));
  EXPECT_STREQ(text.Get(), "image/tiff");
  xmp.DocOpsPrepareForSave("image/tiff", "image/dng");
  EXPECT_TRUE(xmp.GetString(XMP_NS_DC, "format", text));
  EXPECT_STREQ(text.Get(), "image/dng");
  // The namespace is formed by joining adjacent literals, which works only while
  // kXMP_NamespaceRoot is a macro for a string literal.
  EXPECT_TRUE(xmp.HasNameSpace(kXMP_NamespaceRoot "/xap/1.0/mm/"));

  dng_xmp extended(host.Allocator());
  extended.SetString(XMP_NS_TIFF, "Model", dng_utf8_string("K1"));
  // Model is absent from xmp until here, so the value read back can only come from the merged
  // object.
  xmp.MergeFromJPEG(extended);
  EXPECT_TRUE(xmp.GetString(XMP_NS_TIFF, "Model", text));
  EXPECT_STREQ(text.Get(), "K1");
}

TEST(MetadataTest, SettersKeepWhatTheyAlreadyHold) {
  dng_host host;
  dng_metadata metadata(host);
  metadata.SetIPTC(Block("iptc"), 7);
  // Handing back the held objects must neither free nor replace them.
  dng_exif* exif = metadata.GetExif();
  // For the length of this call two unique_ptrs claim the same record. The setter has to notice
  // the equal pointer and release one claim; resetting in the ordinary way would delete the object
  // still in use.
  metadata.SetExif(std::unique_ptr<dng_exif>(exif));
  dng_xmp* xmp = metadata.GetXMP();
  metadata.ResetXMP(std::unique_ptr<dng_xmp>(xmp), true, false);
  EXPECT_EQ(metadata.GetExif(), exif);
  EXPECT_EQ(metadata.GetXMP(), xmp);
  EXPECT_TRUE(metadata.XMPIsMaster());
  // This write would land in freed memory had the record been destroyed above. The next check
  // shows that changing the EXIF record alone does not reach the XMP.
  metadata.GetExif()->fModel.Set("still alive");
  EXPECT_FALSE(metadata.GetXMP()->Exists(XMP_NS_TIFF, "Model"));
}

}  // namespace metadata_test
